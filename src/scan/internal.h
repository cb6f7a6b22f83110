// What the three files of the scanner share among themselves, and no one else uses.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "scan/scan.h"

namespace scan {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }
inline bool in_asm() { return ASM_MODE || ASM_ALL; }

// Sums wrap as 32-bit signed values.
inline std::int32_t wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// NEXT_CONTROL as a code; a literal character counts as an ordinary character.
inline int control_value() { return charset::FCYR_SIGN ? 0 : NEXT_CONTROL; }
inline bool next_is(EIGHT_BITS code) { return !charset::FCYR_SIGN && NEXT_CONTROL == code; }

// Appends a literal character: LITERAL_CHAR_PREFIX and c, after one capacity test.
inline void append_literal_pair(EIGHT_BITS c) { memory::store_tokens(LITERAL_CHAR_PREFIX, c, 2); }
// The entry of the identifier or string just read, BUFFER[ID_FIRST..ID_LOC-1],
// entered as kind t when new.
NAME_POINTER ID_LOOKUP(EIGHT_BITS t);

// One definition after "@d" or "@e"; leaves the token after it in NEXT_CONTROL.
void scan_definition();
// Forgets the name of the last definition, for a fresh run.
void reset_definitions();

} // namespace scan
