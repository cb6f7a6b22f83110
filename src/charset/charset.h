// Character handling: the tables between bytes and internal codes, the code page
// conversion of file names typed at the console, CP866 against UTF-8, and the
// transliteration of Cyrillic letters in identifiers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// ---------------------------------------------------------------- CP866 and UTF-8

// The UTF-8 form of a CP866 byte (one byte below 128, two or three above).
std::string_view utf8_of_cp866(unsigned char byte);
// The CP866 byte of a Unicode character; '?' where CP866 has none.
unsigned char cp866_of(char32_t code);

// What next_utf8 gives where no character could be read.
inline constexpr char32_t UTF8_INVALID = 0xFFFFFFFF;    // bytes that are not UTF-8
inline constexpr char32_t UTF8_INCOMPLETE = 0xFFFFFFFE; // the text ends inside a character
// Reads the UTF-8 character at `pos` and moves past it. Where the bytes are not a
// well-formed character (overlong forms and surrogates included), it moves past the
// longest start of one that is (at least one byte) and gives UTF8_INVALID, or
// UTF8_INCOMPLETE when that start runs to the end of the text.
char32_t next_utf8(std::string_view text, std::size_t& pos);

// Transliteration of one code: a single code (below 256), or two Latin letters
// packed as first + 256 * second.
extern SIXTEEN_BITS CYR_SIGN;
void TRANSLIT(EIGHT_BITS a);
SIXTEEN_BITS transliteration(EIGHT_BITS a); // the same, without touching CYR_SIGN

// The token just produced is a literal character, not a code (both phases).
extern bool FCYR_SIGN;

} // namespace charset
