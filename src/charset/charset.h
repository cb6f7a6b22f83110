// Character handling: the tables between bytes and internal codes, the code page
// conversion of file names typed at the console, and the transliteration of
// Cyrillic letters in identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace charset {

using ASCII_CODE = std::uint8_t;
using EIGHT_BITS = std::uint8_t;
using SIXTEEN_BITS = std::uint16_t;

inline constexpr ASCII_CODE BLANK = 32;

// Bytes of the files to internal codes and back. Control characters and 127 become
// blanks both ways; everything else passes unchanged.
extern std::array<ASCII_CODE, 256> XORD;
extern std::array<unsigned char, 256> XCHR;
void build_tables();

// File names: CP866 (console) to Windows-1251 (file system) in place, and back as a copy.
void TRANSWIN(std::string& name);
std::string TRANSDOS(const std::string& name);

// Transliteration of one code: a single code (below 256), or two Latin letters
// packed as first + 256 * second.
extern SIXTEEN_BITS CYR_SIGN;
void TRANSLIT(EIGHT_BITS a);
SIXTEEN_BITS transliteration(EIGHT_BITS a); // the same, without touching CYR_SIGN

// The token just produced is a literal character, not a code (both phases).
extern bool FCYR_SIGN;

} // namespace charset
