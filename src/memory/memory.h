// Name and text memory: the byte memory with the name table, the token memory
// with the text table, identifier lookup with the string pool file, and the
// ordered tree of module names. All tables have fixed capacities, and every change
// to them and every capacity test on them is made here.
#pragma once

#include <cstdint>
#include <span>

#include "charset/charset.h"
#include "diagnostics/diagnostics.h"
#include "platform/platform.h"
#include "positions/positions.h"

namespace memory {

using charset::ASCII_CODE;
using charset::EIGHT_BITS;
using charset::SIXTEEN_BITS;
using NAME_POINTER = std::uint16_t;
using TEXT_POINTER = std::uint16_t;

// ---------------------------------------------------------------- capacities
inline constexpr int MAX_BYTES = 45000;   // positions per byte-memory segment
inline constexpr int MAX_NAMES = 4000;    // last index of the name table
inline constexpr int MAX_TOKS = 50000;    // positions per token-memory segment
inline constexpr int MAX_TEXTS = 2000;    // last index of the text table; end-of-module mark
inline constexpr int HASH_SIZE = 353;     // hash chains 0..352
inline constexpr int LONGEST_NAME = 400;  // last index of MOD_TEXT
inline constexpr int UNAMBIG_LENGTH = 15; // significant letters for the conflict check

// ---------------------------------------------------------------- kinds of names
inline constexpr EIGHT_BITS ORDINARY_ILK = 0; // an identifier, written out as it is
inline constexpr EIGHT_BITS NUMERIC_ILK = 1;  // a numeric macro or a string: EQUIV holds a value
inline constexpr EIGHT_BITS SIMPLE_MACRO_ILK = 2; // a macro without parameter: EQUIV is its text
inline constexpr EIGHT_BITS PARAM_MACRO_ILK = 3;  // a macro with a parameter: EQUIV is its text

// ---------------------------------------------------------------- byte memory and names
// Entry p keeps its bytes in segment p mod 2 of BYTE_MEM, from BYTE_START[p] up to
// BYTE_START[p + 2]. What LINK, ILK and EQUIV hold depends on the kind of name:
//
//   entry           LINK                 ILK                   EQUIV
//   identifier      next in hash chain   ORDINARY_ILK          next in its chopped chain
//   numeric macro   next in hash chain   NUMERIC_ILK           value + 32768
//   string          next in hash chain   NUMERIC_ILK           pool number (or the one
//                                                              character's code) + 32768
//   macro           next in hash chain   ..._MACRO_ILK         its replacement text
//   module name     subtree of lesser    subtree of greater    its first text, 0: none yet
//                   names                names
//   0 (no name)     -                    root of the tree of   0
//                                        module names
// An argument of a macro call is a pseudo-entry with an empty name: a macro
// without parameter whose text is the argument (see enter_argument).
extern ASCII_CODE BYTE_MEM[2][MAX_BYTES + 1];  // the bytes of all names, in two segments
extern SIXTEEN_BITS BYTE_PTR[2];               // the first free position of each segment
extern SIXTEEN_BITS BYTE_START[MAX_NAMES + 1]; // where entry p starts; p + 2: where it ends
extern SIXTEEN_BITS LINK[MAX_NAMES + 1];       // see the table above
extern SIXTEEN_BITS ILK[MAX_NAMES + 1];        // see the table above
extern SIXTEEN_BITS EQUIV[MAX_NAMES + 1];      // see the table above
extern NAME_POINTER NAME_PTR;                  // the first free entry
extern SIXTEEN_BITS HASH[HASH_SIZE + 1];       // the first entry of each hash chain, 0: empty
extern SIXTEEN_BITS CHOP_HASH[HASH_SIZE + 1];  // the first identifier of each chopped chain

// ---------------------------------------------------------------- token memory and texts
// Text t lies in segment t mod 3 of TOK_MEM, from TOK_START[t] up to TOK_START[t + 3]
// (scan/codes.h tells how its tokens are encoded). The texts of a module are chained
// by TEXT_LINK; MAX_TEXTS ends a chain, 0 marks a macro's text.
extern EIGHT_BITS TOK_MEM[3][MAX_TOKS + 1];   // the bytes of all texts, in three segments
extern SIXTEEN_BITS TOK_PTR[3];               // the first free position of each segment
extern SIXTEEN_BITS TOK_START[MAX_TEXTS + 1]; // where text t starts (t + 3: where it ends)
extern SIXTEEN_BITS TEXT_LINK[MAX_TEXTS + 1]; // the next text of a module; 0 and MAX_TEXTS as above
extern TEXT_POINTER TEXT_PTR;                 // the text being built, the first one not finished
extern int Z;                                 // its segment, always TEXT_PTR mod 3
extern TEXT_POINTER LAST_UNNAMED;             // the last text of the unnamed module, 0: none yet

// ---------------------------------------------------------------- lookup and the pool
extern int STRING_PTR;              // the number of the next pool string (256 + strings written)
extern std::int32_t POOL_CHECK_SUM; // the check sum of the pool strings so far
extern ASCII_CODE CHOPPED_ID[UNAMBIG_LENGTH + 1]; // an identifier's significant letters, 0-ended
extern ASCII_CODE MOD_TEXT[LONGEST_NAME + 1];     // a module name being read, from index 1
extern platform::TextOut POOL;                    // the string pool file

inline constexpr std::int32_t CHECK_SUM_SEED = 314159;
inline constexpr std::int32_t CHECK_SUM_MULTIPLIER = 2;
inline constexpr std::int32_t CHECK_SUM_PRIME = 999999937;
static_assert(std::int64_t{CHECK_SUM_MULTIPLIER} * CHECK_SUM_PRIME + 255 <= INT32_MAX);

// The map of positions keeps one place per token-memory position and text.
static_assert(positions::SEGMENT_POSITIONS == MAX_TOKS + 1);
static_assert(positions::TEXTS == MAX_TEXTS + 1);

// ---------------------------------------------------------------- reading the tables

// The bytes of entry p.
inline std::span<const ASCII_CODE> name_bytes(NAME_POINTER p) {
    return {&BYTE_MEM[p % 2][BYTE_START[p]],
            static_cast<std::size_t>(BYTE_START[p + 2] - BYTE_START[p])};
}
// A two-byte token is stored high byte first.
constexpr EIGHT_BITS first_byte(SIXTEEN_BITS token) { return static_cast<EIGHT_BITS>(token >> 8); }
constexpr EIGHT_BITS second_byte(SIXTEEN_BITS token) {
    return static_cast<EIGHT_BITS>(token & 0xFF);
}
// The segment of TOK_MEM that holds text t.
constexpr int text_segment(TEXT_POINTER t) { return t % 3; }

// Numeric values lie in -32767..32767 and are kept in EQUIV plus 32768; a pool
// string's number wraps within the 16 bits as well.
inline constexpr std::int32_t MAX_NUMERIC_VALUE = 32767;
constexpr SIXTEEN_BITS numeric_equiv(std::int32_t value) {
    return static_cast<SIXTEEN_BITS>(value + 32768);
}
constexpr std::int32_t numeric_value(SIXTEEN_BITS equiv) { return equiv - 32768; }

// ---------------------------------------------------------------- changing the tables

// Starting values of all tables (the pool file is created by the start-up).
void reset();

// Z follows TEXT_PTR: the text being built always lies in its own segment.
inline void follow_text_ptr() { Z = text_segment(TEXT_PTR); }

// The one writer of token memory: one or two bytes at the end of the text being
// built, after one capacity test, which leaves room for two. Inline, as both phases
// store tokens one by one.
inline void store_tokens(EIGHT_BITS first, EIGHT_BITS second, int count) {
    if (TOK_PTR[Z] >= MAX_TOKS - 1) diagnostics::CAPACITY_EXCEEDED("памяти лексем");
    if (positions::MAP) [[unlikely]]
        positions::record(Z, TOK_PTR[Z], count);
    EIGHT_BITS* end = &TOK_MEM[Z][TOK_PTR[Z]];
    end[0] = first;
    if (count == 2) end[1] = second;
    TOK_PTR[Z] = static_cast<SIXTEEN_BITS>(TOK_PTR[Z] + count);
}

// Appends one byte to the text being built, after the token-memory capacity test.
inline void append_token_byte(EIGHT_BITS b) { store_tokens(b, 0, 1); }
// Appends the two bytes of a two-byte token after one capacity test.
void STORE_TWO_BYTES(SIXTEEN_BITS x);
// Closes the text being built (capacity test first); returns its number.
TEXT_POINTER finish_text();
// Makes the text being built the argument of a macro call: a pseudo-entry with an
// empty name stands for it as a macro without parameter. Closes the text.
void enter_argument();
// Releases the argument entered last, its entry and its text, when its macro ends.
inline void release_argument() {
    --NAME_PTR;
    --TEXT_PTR;
    follow_text_ptr();
    TOK_PTR[Z] = TOK_START[TEXT_PTR];
}

// Gives macro p its replacement text (texts of macros are not chained).
void set_macro_text(NAME_POINTER p, TEXT_POINTER text);
// Gives numeric macro p its value, which lies in -MAX_NUMERIC_VALUE..MAX_NUMERIC_VALUE.
void set_numeric_value(NAME_POINTER p, std::int32_t value);
// Appends text to the chain of module p (0: the unnamed module) and ends the chain there.
void append_module_text(NAME_POINTER p, TEXT_POINTER text);

// ---------------------------------------------------------------- lookup

// Writes the name of entry p on the console ("НЕДОПУСТИМО" for no entry).
void PRINT_ID(NAME_POINTER p);
// The entry of the identifier or string given by its bytes, entered as kind t when new
// (the scanner's ID_LOOKUP passes the one it has just read).
NAME_POINTER ID_LOOKUP(const ASCII_CODE* token, int length, int double_chars, EIGHT_BITS t);
// A one-letter identifier c met in a text. A letter written with two Latin letters
// is checked, the first time it is met, against the identifiers of those two letters.
void note_one_letter(EIGHT_BITS c);

// The module name MOD_TEXT[1..l], entered when new; 0 after a report when it clashes.
NAME_POINTER MOD_LOOKUP(SIXTEEN_BITS l);
// The one module name that begins with MOD_TEXT[1..l]; reports none or several.
NAME_POINTER PREFIX_LOOKUP(SIXTEEN_BITS l);
// The walk of PREFIX_LOOKUP without its reports: the last match, and in `count`
// 0, 1, or at least 2 for an ambiguous abbreviation.
NAME_POINTER PREFIX_MATCH(SIXTEEN_BITS l, int& count);

// ---------------------------------------------------------------- the pool

// Mixes one value into POOL_CHECK_SUM.
void mix_check_sum(std::int32_t v);
// The last line of the pool file: an asterisk and nine digits of the check sum.
void write_check_sum_line();

} // namespace memory
