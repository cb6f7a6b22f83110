// Phase two, in three stages: expansion (expansion.cpp) walks the stored texts
// through a stack of levels, entering macros and modules; the output buffer
// (buffer.cpp) builds the lines with spacing, folding and line breaking; the
// translator (translator.cpp) turns every token into Pascal text.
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

extern OUTPUT_STATE CUR_STATE;             // the level being read
extern OUTPUT_STATE STACK[STACK_SIZE + 1]; // the suspended levels, the outermost first
extern int STACK_PTR;                      // levels, the current one included; 0: output complete
extern int ZO;                             // the segment of the current text, REPL_FIELD mod 3
extern std::int32_t CUR_VAL;               // the value that goes with GET_OUTPUT's last code

// Suspends the current level and reads the text EQUIV[p] on a new one.
void PUSH_LEVEL(NAME_POINTER p);
// The current text is read: goes on with the next text of its module, or drops the level.
void POP_LEVEL();
// The next token of the expanded program; sets CUR_VAL and FCYR_SIGN. 0: the end.
SIXTEEN_BITS GET_OUTPUT();

// ---------------------------------------------------------------- the output buffer
inline constexpr int LINE_LENGTH = 72;   // the longest line of the Pascal file
inline constexpr int OUT_BUF_SIZE = 144; // room for a full line and what is being added
inline constexpr int MAX_ID_LENGTH = 24; // identifiers are cut to this length

// The Pascal spelling of an identifier of `length` codes: transliterated when it holds
// a Cyrillic letter, at most MAX_ID_LENGTH codes, written to `out`; returns its length.
int spell_identifier(const ASCII_CODE* bytes, int length, ASCII_CODE* out);

// States of the output machine.
inline constexpr EIGHT_BITS AFTER_SYMBOL = 0;  // after a symbol: no blank needed
inline constexpr EIGHT_BITS AFTER_WORD = 1;    // after a word: a word that follows needs a blank
inline constexpr EIGHT_BITS SIGN_PENDING = 2;  // a sign is held in OUT_APP
inline constexpr EIGHT_BITS VALUE_PENDING = 3; // a value is held in OUT_VAL
inline constexpr EIGHT_BITS VALUE_SIGN_PENDING = 4; // a value and then a sign are held
inline constexpr EIGHT_BITS TWO_VALUES_PENDING = 5; // a value and a signed value are held
inline constexpr EIGHT_BITS NO_BREAK = 6;           // the next contribution is glued on
static_assert(VALUE_PENDING == AFTER_WORD + 2 && VALUE_SIGN_PENDING == SIGN_PENDING + 2);

// Kinds of contribution.
inline constexpr EIGHT_BITS CONTRIB_CHAR = 0;     // one character, the value itself
inline constexpr EIGHT_BITS CONTRIB_STRING = 1;   // OUT_CONTRIB[1..v], a symbol or string
inline constexpr EIGHT_BITS CONTRIB_WORD = 2;     // OUT_CONTRIB[1..v], an identifier or keyword
inline constexpr EIGHT_BITS CONTRIB_FRACTION = 3; // OUT_CONTRIB[1..v], the tail of a real constant

extern ASCII_CODE OUT_BUF[OUT_BUF_SIZE + 1]; // the line being built, OUT_BUF[0..OUT_PTR-1]
extern int OUT_PTR;                          // its length
extern int BREAK_PTR;                        // where it may be broken
extern int SEMI_PTR;                         // just after its last ";" or "}", 0: none
extern EIGHT_BITS OUT_STATE;                 // the state of the output machine
extern std::int32_t OUT_VAL;                 // the value held
extern std::int32_t OUT_APP;                 // the sign or second value held
extern ASCII_CODE OUT_SIGN;                  // what is written before the held value: '+', ' ' or 0
extern int LAST_SIGN;                        // the sign last held, for a value that folds to 0
extern ASCII_CODE OUT_CONTRIB[LINE_LENGTH + 1]; // the contribution being sent, from index 1
extern long BRACE_LEVEL;              // the depth of comments in Pascal text (past 255 too)
extern platform::TextOut PASCAL_FILE; // the Pascal file

// Adds a contribution of kind t (v: the character, or the length in OUT_CONTRIB).
void SEND_OUT(EIGHT_BITS t, SIXTEEN_BITS v);
// Adds a sign, 1 or -1, to be folded with the constants around it.
void SEND_SIGN(std::int32_t v);
// Adds a constant, folded with the signs and constants around it.
void SEND_VAL(std::int32_t v);
// Appends the decimal digits of a value that is not negative.
void APP_VAL(std::int64_t v);
// Writes the line up to its break point, and keeps the rest for the next line.
void FLUSH_BUFFER();

// Parts of one character-string constant: 'text', #13 (or #$0D) and ^M. Where two
// parts meet with no blank, a line break writes "+" before it.
inline constexpr EIGHT_BITS QUOTED_PART = 1;  // a quoted string
inline constexpr EIGHT_BITS CODE_PART = 2;    // "#" and the number after it
inline constexpr EIGHT_BITS CONTROL_PART = 3; // "^" and the letter after it

// Adds the quoted string of v characters in OUT_CONTRIB (QUOTED_PART), or the "#" or
// "^" that opens a part, noting where the constant may be broken.
void send_string_part(EIGHT_BITS part, SIXTEEN_BITS v);
// Adds a "$": right after a "{" it opens a compiler directive, which stays on one line.
void send_dollar();
// Adds a blank or ";" kept in assembler text: assembler lines break only between
// statements.
void send_asm_char(ASCII_CODE c);
// Forgets where the lines being built may and may not break (an empty buffer).
void forget_break_rules();

// ---------------------------------------------------------------- the translator
// Translates all of the expanded program into the Pascal file.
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
