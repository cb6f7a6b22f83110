// Phase one: the code values shared by both phases, the lexical scanner, and the
// parsers of numeric definitions, replacement texts and modules.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "memory/memory.h"

namespace scan {

using charset::ASCII_CODE;
using charset::EIGHT_BITS;
using charset::SIXTEEN_BITS;
using memory::NAME_POINTER;
using memory::TEXT_POINTER;

// ---------------------------------------------------------------- code values
// Free internal codes 0..31 and 127 never come from input; 128..138 are told apart
// from Cyrillic bytes by FCYR_SIGN.
inline constexpr EIGHT_BITS NULL_CODE = 0;                 // "@" + anything else: no code
inline constexpr EIGHT_BITS PARAM_MARK = 0;                // the parameter "#" of a macro text
inline constexpr EIGHT_BITS LITERAL_CHAR_PREFIX = 1;       // the next byte is a character
inline constexpr EIGHT_BITS LITERAL_STRING_CODE = 2;       // "@=" ... "@>"
inline constexpr EIGHT_BITS LINE_BREAK_CODE = 3;           // "@\"
inline constexpr EIGHT_BITS COMMENT_OPEN_CODE = 9;         // "@{" and "(*"
inline constexpr EIGHT_BITS COMMENT_CLOSE_CODE = 10;       // "@}" and "*)"
inline constexpr EIGHT_BITS OCTAL_PREFIX_CODE = 12;        // "@'"
inline constexpr EIGHT_BITS HEX_PREFIX_CODE = 13;          // "@" and a double quote
inline constexpr EIGHT_BITS ASSIGN_CODE = 24;              // ":="
inline constexpr EIGHT_BITS UNEQUAL_CODE = 26;             // "<>"
inline constexpr EIGHT_BITS LESS_EQUAL_CODE = 28;          // "<="
inline constexpr EIGHT_BITS GREATER_EQUAL_CODE = 29;       // ">="
inline constexpr EIGHT_BITS DOUBLE_EQUAL_CODE = 30;        // "=="
inline constexpr EIGHT_BITS RANGE_CODE = 32;               // ".."
inline constexpr EIGHT_BITS AT_SIGN_CODE = 64;             // "@@"
inline constexpr EIGHT_BITS CHECK_SUM_CODE = 125;          // "@$"
inline constexpr EIGHT_BITS GLUE_CODE = 127;               // "@&", and after a digit
inline constexpr EIGHT_BITS NUMBER_CODE = 128;             // phase two: a value in CUR_VAL
inline constexpr EIGHT_BITS MODULE_NUMBER_CODE = 129;      // phase two: a module text begins/ends
inline constexpr EIGHT_BITS IDENTIFIER_CODE = 130;         // an identifier or a string
inline constexpr EIGHT_BITS SKIPPED_TEXT_CODE = 131;       // "@t", "@^", "@.", "@:"
inline constexpr EIGHT_BITS SKIPPED_DEFINITION_CODE = 132; // "@f"
inline constexpr EIGHT_BITS MACRO_DEFINITION_CODE = 133;   // "@d", "@e"
inline constexpr EIGHT_BITS PROGRAM_PART_CODE = 134;       // "@p"
inline constexpr EIGHT_BITS ASM_PROGRAM_PART_CODE = 135;   // "@a"
inline constexpr EIGHT_BITS MODULE_REF_CODE = 136;         // "@<"
inline constexpr EIGHT_BITS ASM_MODULE_REF_CODE = 137;     // "@("
inline constexpr EIGHT_BITS MODULE_START_CODE = 138;       // "@ ", "@*", end of input

// Ranges of two-byte tokens in token memory.
inline constexpr int MODULE_REF_OFFSET = 10240;
inline constexpr int MODULE_NUMBER_OFFSET = 20480;
inline constexpr int MAX_MODULE_NUMBER = 12287;

static_assert(memory::MAX_NAMES < MODULE_REF_OFFSET);
static_assert(MODULE_REF_OFFSET + memory::MAX_NAMES < MODULE_NUMBER_OFFSET);
static_assert(MODULE_NUMBER_OFFSET + MAX_MODULE_NUMBER < 32768);

// ---------------------------------------------------------------- scanner state
extern int ID_FIRST, ID_LOC;    // the identifier or string in BUFFER
extern int DOUBLE_CHARS;        // doubled characters in that string
extern NAME_POINTER CUR_MODULE; // the module name just read
extern bool SCANNING_HEX;
extern bool ASM_MODE; // inside an asm block of Pascal text
extern bool ASM_ALL;  // the Pascal part being scanned is all assembler
extern EIGHT_BITS OLD_C;

// ---------------------------------------------------------------- parser state
extern int MODULE_COUNT;
extern EIGHT_BITS NEXT_CONTROL;
extern TEXT_POINTER CUR_REPL_TEXT;
extern bool INSERT_NUMBER, GINSERT_NUMBER;

void reset();

// ---------------------------------------------------------------- watching module names
// Where a module name began (its "@<" or "@("), and what it was looked up as. The
// name read is still in MOD_TEXT[1..length] (without the dots of an abbreviation).
struct ModuleNameRead {
    std::int32_t line; // LINE of the line holding the "@"
    bool changing;     // that line came from the change file
    int loc;           // column of the "@"
    bool abbreviated;
    NAME_POINTER name; // the result of the look-up; 0 when it failed
    SIXTEEN_BITS length;
};
// Told after every look-up of a module name, when set; a run that sets it clears
// it again. rvorpex leaves it empty.
struct ModuleNameWatch {
    void (*told)(void* context, const ModuleNameRead& read) = nullptr;
    void* context = nullptr;
};
extern ModuleNameWatch MODULE_NAME_WATCH;

EIGHT_BITS CONTROL_CODE(ASCII_CODE c);
EIGHT_BITS GET_NEXT();
EIGHT_BITS SKIP_AHEAD();
void SKIP_COMMENT();
void SCAN_NUMERIC(NAME_POINTER p);
void SCAN_REPL(EIGHT_BITS t);
void DEFINE_MACRO(EIGHT_BITS t);
void SCAN_MODULE();

} // namespace scan
