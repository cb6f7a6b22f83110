// Name and text memory: the byte memory with the name table, the token memory
// with the text table, identifier lookup with the string pool file, and the
// ordered tree of module names. All tables have fixed capacities.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "platform/platform.h"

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
inline constexpr EIGHT_BITS ORDINARY_ILK = 0;
inline constexpr EIGHT_BITS NUMERIC_ILK = 1;
inline constexpr EIGHT_BITS SIMPLE_MACRO_ILK = 2;
inline constexpr EIGHT_BITS PARAM_MACRO_ILK = 3;

// ---------------------------------------------------------------- byte memory and names
extern ASCII_CODE BYTE_MEM[2][MAX_BYTES + 1];
extern SIXTEEN_BITS BYTE_PTR[2];
extern SIXTEEN_BITS BYTE_START[MAX_NAMES + 1];
extern SIXTEEN_BITS LINK[MAX_NAMES + 1];
extern SIXTEEN_BITS ILK[MAX_NAMES + 1];
extern SIXTEEN_BITS EQUIV[MAX_NAMES + 1];
extern NAME_POINTER NAME_PTR;
extern SIXTEEN_BITS HASH[HASH_SIZE + 1];
extern SIXTEEN_BITS CHOP_HASH[HASH_SIZE + 1];

// ---------------------------------------------------------------- token memory and texts
extern EIGHT_BITS TOK_MEM[3][MAX_TOKS + 1];
extern SIXTEEN_BITS TOK_PTR[3];
extern SIXTEEN_BITS TOK_START[MAX_TEXTS + 1];
extern SIXTEEN_BITS TEXT_LINK[MAX_TEXTS + 1];
extern TEXT_POINTER TEXT_PTR;
extern int Z;
extern TEXT_POINTER LAST_UNNAMED;

// ---------------------------------------------------------------- lookup and the pool
extern int STRING_PTR;
extern std::int32_t POOL_CHECK_SUM;
extern ASCII_CODE CHOPPED_ID[UNAMBIG_LENGTH + 1];
extern ASCII_CODE MOD_TEXT[LONGEST_NAME + 1];
extern platform::TextOut POOL;

inline constexpr std::int32_t CHECK_SUM_SEED = 314159;
inline constexpr std::int32_t CHECK_SUM_MULTIPLIER = 2;
inline constexpr std::int32_t CHECK_SUM_PRIME = 999999937;
static_assert(std::int64_t{CHECK_SUM_MULTIPLIER} * CHECK_SUM_PRIME + 255 <= INT32_MAX);

// Starting values of all tables (the pool file is created by the start-up).
void reset();

void STORE_TWO_BYTES(SIXTEEN_BITS x);
void PRINT_ID(NAME_POINTER p);
// Appends one byte to the text being built, after the token-memory capacity test.
void append_token_byte(EIGHT_BITS b);
// Closes the text being built (capacity test first); returns its number.
TEXT_POINTER finish_text();
// The byte string of entry p: its segment and bounds.
inline int name_length(NAME_POINTER p) { return BYTE_START[p + 2] - BYTE_START[p]; }

// The entry of the identifier or string BUFFER[ID_FIRST..ID_LOC-1].
NAME_POINTER ID_LOOKUP(EIGHT_BITS t);
// The same for a token given by its bytes (an identifier, never a string).
NAME_POINTER ID_LOOKUP(const ASCII_CODE* token, int length, int double_chars, EIGHT_BITS t);

NAME_POINTER MOD_LOOKUP(SIXTEEN_BITS l);
NAME_POINTER PREFIX_LOOKUP(SIXTEEN_BITS l);
// The walk of PREFIX_LOOKUP without its reports: the last match, and in `count`
// 0, 1, or at least 2 for an ambiguous abbreviation.
NAME_POINTER PREFIX_MATCH(SIXTEEN_BITS l, int& count);

// Mixes one value into POOL_CHECK_SUM.
void mix_check_sum(std::int32_t v);
// The last line of the pool file: an asterisk and nine digits of the check sum.
void write_check_sum_line();

} // namespace memory
