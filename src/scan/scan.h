// Phase one: the lexical scanner (scanner.cpp), the parsers of numeric
// definitions and replacement texts (definitions.cpp), and the module scanner
// (modules.cpp). The code values they share with phase two are in scan/codes.h.
#pragma once

#include <array>
#include <cstdint>

#include "charset/charset.h"
#include "current/current.h"
#include "memory/memory.h"
#include "scan/codes.h"

namespace scan {

// ---------------------------------------------------------------- scanner state
extern int ID_FIRST, ID_LOC;    // the identifier or string just scanned: BUFFER[ID_FIRST..ID_LOC-1]
extern int DOUBLE_CHARS;        // doubled characters ("" and @@) in that string
extern NAME_POINTER CUR_MODULE; // the module name just read after "@<" or "@("; 0 when none fits
extern bool SCANNING_HEX;       // after "@" and a double quote: letters A..F are digits
using current::ASM_ALL;         // the Pascal part being scanned is all assembler
using current::ASM_MODE;        // inside an asm block of Pascal text
extern EIGHT_BITS OLD_C;        // the token GET_NEXT returned last

// ---------------------------------------------------------------- parser state
extern int MODULE_COUNT;           // the number of the module being scanned
extern EIGHT_BITS NEXT_CONTROL;    // the token read ahead by the parsers
extern TEXT_POINTER CUR_REPL_TEXT; // the text SCAN_REPL stored last
extern bool INSERT_NUMBER;  // the Pascal part being scanned opens with a module-number marker
extern bool GINSERT_NUMBER; // module numbers are inserted at all

// Starting values for a fresh run.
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
extern ModuleNameWatch MODULE_NAME_WATCH; // the watch of rvorpex-doc on module names

// ---------------------------------------------------------------- watching the parts
// Where the scanner opened a part of a module, as it decided: a definition ("@d",
// "@e"), a format definition ("@f", skipped with the commentary), a program part
// ("@p", "@a", or a module name followed by "="; loc is then that of the name's
// "@"); and a definition it rejected, told after the definition it rejects (loc -1).
enum class PartOpened { definition, format, program, named_program, definition_rejected };
// Told with the column of the code's "@" on the current line. rvorpex leaves it empty.
struct PartWatch {
    void (*told)(void* context, PartOpened part, int loc) = nullptr;
    void* context = nullptr;
};
extern PartWatch PART_WATCH; // the watch of rvorpex-doc and rvorpex-lsp on the parts of modules
inline void tell_part(PartOpened part, int loc) {
    if (PART_WATCH.told) [[unlikely]]
        PART_WATCH.told(PART_WATCH.context, part, loc);
}

// ---------------------------------------------------------------- watching definitions
// Told when a definition ("@d", "@e") has read the name it defines, which stands in
// BUFFER[ID_FIRST..ID_LOC-1] of the current line; a run that sets it clears it again.
// rvorpex leaves it empty.
struct DefinitionWatch {
    void (*told)(void* context) = nullptr;
    void* context = nullptr;
};
extern DefinitionWatch DEFINITION_WATCH; // the watch of the language server on definitions

// Letters, digits, "_" and every code of 128 or more continue an identifier; one
// look-up per character in the scanner's busiest loop.
inline constexpr std::array<bool, 256> ID_CHARS = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c >= 128;
    return t;
}();
inline bool is_id_char(ASCII_CODE c) { return ID_CHARS[c]; }

// The code of a control sequence "@" + c; NULL_CODE when c makes none.
EIGHT_BITS CONTROL_CODE(ASCII_CODE c);
// The next token of Pascal text: a character, a code, or IDENTIFIER_CODE.
EIGHT_BITS GET_NEXT();
// Skips commentary up to the next control code and returns it.
EIGHT_BITS SKIP_AHEAD();
// Skips a comment in Pascal text after its "{", nested braces included.
void SKIP_COMMENT();
// Reads the value of a numeric definition after its "=" into EQUIV[p].
void SCAN_NUMERIC(NAME_POINTER p);
// Stores a replacement text (a macro's for t a kind of macro, else a Pascal part) into
// CUR_REPL_TEXT.
void SCAN_REPL(EIGHT_BITS t);
// Enters the macro just named with kind t, and its replacement text.
void DEFINE_MACRO(EIGHT_BITS t);
// Scans one module: its definitions, then its Pascal part.
void SCAN_MODULE();

} // namespace scan
