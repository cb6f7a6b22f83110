// Phase two: the stack of output levels with macro and module expansion, the
// output buffer with spacing, folding and line breaking, and the translator
// that turns every token into Pascal text.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "memory/memory.h"
#include "platform/platform.h"

namespace output {

using charset::ASCII_CODE;
using charset::EIGHT_BITS;
using charset::SIXTEEN_BITS;
using memory::NAME_POINTER;
using memory::TEXT_POINTER;

// ---------------------------------------------------------------- expansion
inline constexpr int STACK_SIZE = 50;

// The reading position within one text.
struct OUTPUT_STATE {
    SIXTEEN_BITS END_FIELD;  // just after the last byte of the text
    SIXTEEN_BITS BYTE_FIELD; // the next byte to read
    NAME_POINTER NAME_FIELD; // the macro, module or argument being read; 0: unnamed module
    TEXT_POINTER REPL_FIELD; // the text being read
    SIXTEEN_BITS MOD_FIELD;  // module number from the marker at the head of this text
};

extern OUTPUT_STATE CUR_STATE;
extern OUTPUT_STATE STACK[STACK_SIZE + 1];
extern int STACK_PTR;
extern int ZO;
extern std::int32_t CUR_VAL;

void PUSH_LEVEL(NAME_POINTER p);
void POP_LEVEL();
SIXTEEN_BITS GET_OUTPUT();

// ---------------------------------------------------------------- the output buffer
inline constexpr int LINE_LENGTH = 72;
inline constexpr int OUT_BUF_SIZE = 144;
inline constexpr int MAX_ID_LENGTH = 24;

// The Pascal spelling of an identifier of `length` codes: transliterated when it holds
// a Cyrillic letter, at most MAX_ID_LENGTH codes, written to `out`; returns its length.
int spell_identifier(const ASCII_CODE* bytes, int length, ASCII_CODE* out);

// States of the output machine.
inline constexpr EIGHT_BITS AFTER_SYMBOL = 0;
inline constexpr EIGHT_BITS AFTER_WORD = 1;
inline constexpr EIGHT_BITS SIGN_PENDING = 2;
inline constexpr EIGHT_BITS VALUE_PENDING = 3;
inline constexpr EIGHT_BITS VALUE_SIGN_PENDING = 4;
inline constexpr EIGHT_BITS TWO_VALUES_PENDING = 5;
inline constexpr EIGHT_BITS NO_BREAK = 6;
static_assert(VALUE_PENDING == AFTER_WORD + 2 && VALUE_SIGN_PENDING == SIGN_PENDING + 2);

// Kinds of contribution.
inline constexpr EIGHT_BITS CONTRIB_CHAR = 0;
inline constexpr EIGHT_BITS CONTRIB_STRING = 1;
inline constexpr EIGHT_BITS CONTRIB_WORD = 2;
inline constexpr EIGHT_BITS CONTRIB_FRACTION = 3;

extern ASCII_CODE OUT_BUF[OUT_BUF_SIZE + 1];
extern int OUT_PTR, BREAK_PTR, SEMI_PTR;
extern EIGHT_BITS OUT_STATE;
extern std::int32_t OUT_VAL, OUT_APP;
extern ASCII_CODE OUT_SIGN;
extern int LAST_SIGN;
extern ASCII_CODE OUT_CONTRIB[LINE_LENGTH + 1];
extern long BRACE_LEVEL; // counts on past 255
extern platform::TextOut PASCAL_FILE;

void SEND_OUT(EIGHT_BITS t, SIXTEEN_BITS v);
void SEND_SIGN(std::int32_t v);
void SEND_VAL(std::int32_t v);
void APP_VAL(std::int64_t v);
void FLUSH_BUFFER();

// ---------------------------------------------------------------- the translator
void SEND_THE_OUTPUT();
// A forced line break: whatever is held and buffered is written out as lines.
void send_line_break();

// Starting values for a fresh run.
void reset();
// Sets up the first level and the empty buffer, as phase two starts.
void start_phase_two();
// Writes what is still held and the rest of the buffer as the last line.
void finish_phase_two();

} // namespace output
