// The parsers of phase one that store what a definition or a Pascal part says:
// numeric definitions (SCAN_NUMERIC), replacement texts (SCAN_REPL), and the
// definitions after "@d" and "@e" that lead to them.
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "positions/positions.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace scan {

using charset::FCYR_SIGN;
using input::BUFFER;
using input::LIMIT;
using input::LOC;

// The text that SCAN_REPL finished last. The next call overwrites it, so DEFINE_MACRO picks it up
// right after its own call.
TEXT_POINTER CUR_REPL_TEXT = 0;
DefinitionWatch DEFINITION_WATCH;

namespace {
// The name of a definition, kept when it is scanned: the line may change before
// the sign that decides its kind has been read.
ASCII_CODE defined_name[input::BUF_SIZE];
int defined_length = 0;
} // namespace

// Only the length needs clearing: bytes left in defined_name are out of reach while defined_length
// is 0.
void reset_definitions() { defined_length = 0; }

// ---------------------------------------------------------------- numeric definitions

namespace {

// Expects a digit or a capital hexadecimal letter: '7' gives 7, 'A' gives 10, 'F' gives 15.
int digit_value(EIGHT_BITS c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Reads the digits of one number of the given base, starting with NEXT_CONTROL.
std::int32_t scan_number(int base) {
    std::int32_t value = 0;
    // On return NEXT_CONTROL holds the first token that is not part of the number, so the caller
    // must not fetch another. With base 8, the digits 1 and 7 give 1, then 1 * 8 + 7 = 15; an 8
    // would end the number. Without any digit the result is 0.
    for (;;) {
        EIGHT_BITS c = NEXT_CONTROL;
        bool digit = base == 16 ? is_hex_digit(c) : (is_digit(c) && digit_value(c) < base);
        if (FCYR_SIGN || !digit) return value;
        // The product is formed in 64 bits, since it may not fit the 32 bits of value before wrap
        // brings it back.
        value = wrap(std::int64_t{base} * value + digit_value(c));
        NEXT_CONTROL = GET_NEXT();
    }
}

// Drops the rest of an invalid definition, up to the next major control code.
void flush_definition() {
    diagnostics::report("! Негодное числовое определение будет отброшено");
    tell_part(PartOpened::definition_rejected, -1);
    // Codes below SKIPPED_DEFINITION_CODE cannot end a definition, so they are passed over.
    do NEXT_CONTROL = SKIP_AHEAD();
    while (NEXT_CONTROL < SKIPPED_DEFINITION_CODE);
    // Backs up over the two characters of the control code so that GET_NEXT reads the module
    // reference again, this time together with its name.
    if (NEXT_CONTROL == MODULE_REF_CODE || NEXT_CONTROL == ASM_MODULE_REF_CODE) {
        LOC -= 2;
        NEXT_CONTROL = GET_NEXT();
    }
}

} // namespace

// Adds up signed terms: numbers and names already defined as numeric. A sign holds for one term
// and then returns to plus; each '-' flips it, so 5-2 gives 3 and 5--2 gives 7. Afterwards
// NEXT_CONTROL is the code that ended the definition.
void SCAN_NUMERIC(NAME_POINTER p) {
    std::int32_t sum = 0;
    int sign = 1;
    NEXT_CONTROL = GET_NEXT();
    for (;;) {
        EIGHT_BITS c = NEXT_CONTROL;
        if (!FCYR_SIGN && is_digit(c)) {
            // scan_number has already moved NEXT_CONTROL past the number; going on to the GET_NEXT
            // at the foot of the loop would lose a token.
            sum = wrap(sum + std::int64_t{sign} * scan_number(10));
            sign = 1;
            continue;
        }
        if (!FCYR_SIGN && (c == OCTAL_PREFIX_CODE || c == HEX_PREFIX_CODE)) {
            // The prefix itself has no value; scan_number expects NEXT_CONTROL to be the first
            // digit.
            NEXT_CONTROL = GET_NEXT();
            sum = wrap(sum + std::int64_t{sign} * scan_number(c == OCTAL_PREFIX_CODE ? 8 : 16));
            sign = 1;
            continue;
        }
        if (!FCYR_SIGN && c >= SKIPPED_DEFINITION_CODE && c <= MODULE_START_CODE) break;
        // With FCYR_SIGN set, c is a letter even when its value equals one of the codes, so it
        // makes the definition invalid.
        bool valid = !FCYR_SIGN;
        if (valid && c == IDENTIFIER_CODE) {
            NAME_POINTER q = ID_LOOKUP(memory::ORDINARY_ILK);
            if (memory::ILK[q] == memory::NUMERIC_ILK) {
                sum = wrap(sum + std::int64_t{sign} * memory::numeric_value(memory::EQUIV[q]));
                sign = 1;
            } else {
                valid = false;
            }
        } else if (valid && c == '-') {
            sign = -sign;
        } else if (valid && c == ';') {
            // Reported but otherwise ignored: valid stays true and the sum goes on.
            diagnostics::report("! Точка с запятой излишня в числовом определении");
        } else if (valid && c != '+') {
            valid = false;
        }
        if (!valid) {
            flush_definition();
            // The name still gets a value, 0, because set_numeric_value below runs for a rejected
            // definition too.
            sum = 0;
            break;
        }
        NEXT_CONTROL = GET_NEXT();
    }
    // Only the total is held to the range, not each term; a total outside it is reported and
    // replaced by 0.
    if (sum > memory::MAX_NUMERIC_VALUE || sum < -memory::MAX_NUMERIC_VALUE) {
        diagnostics::print_nl("! Значение слишком велико: ");
        diagnostics::print_int(sum);
        diagnostics::ERROR();
        sum = 0;
    }
    memory::set_numeric_value(p, sum);
    ASM_MODE = false;
}

// ---------------------------------------------------------------- replacement texts

namespace {

// Appends one byte to the text being built.
void append_to_text(EIGHT_BITS b) { memory::append_token_byte(b); }

// Appends a two-byte token as two bytes, each after its own capacity test.
void append_token_to_text(SIXTEEN_BITS token) {
    // The high byte must go first: stored_token recognises a two-byte token by a first byte of 128
    // or more.
    append_to_text(first_byte(token));
    append_to_text(second_byte(token));
}

// Appends a character of a string; one that would open a two-byte token is marked
// as a literal character.
void append_char(ASCII_CODE c) {
    // Byte 200, for example, is stored as 1, 200; alone it would be read back as the start of a
    // two-byte token.
    if (opens_two_byte_token(c)) append_to_text(LITERAL_CHAR_PREFIX);
    append_to_text(c);
}

// A quoted string, from the quote GET_NEXT returned to the closing quote (not stored).
void scan_quoted_string() {
    // The opening quote is stored by the first pass of the loop.
    ASCII_CODE c = '\'';
    for (;;) {
        append_char(c);
        if (c == '@') {
            // A doubled @ is stored once; a single one is reported and stored all the same.
            if (BUFFER[LOC] == '@')
                ++LOC;
            else
                diagnostics::report("! Вам следует удваивать знаки @ в строках");
        }
        if (LOC == LIMIT) {
            diagnostics::report("! Строка не закончилась");
            // The planted quote is what the next read takes, so an unfinished string leaves by the
            // same path as a finished one.
            BUFFER[LOC] = '\'';
        }
        c = BUFFER[LOC++];
        if (c == '\'') {
            // A doubled quote stands for a quote inside the string, and both are stored: one here,
            // one by append_char on the next pass.
            if (BUFFER[LOC] != '\'') return;
            ++LOC;
            append_to_text('\'');
        }
    }
}

// A literal string after "@=", up to "@>" (the closing 2 is not stored here).
void scan_literal_string() {
    append_to_text(LITERAL_STRING_CODE);
    while (LOC <= LIMIT) {
        if (positions::MAP) [[unlikely]]
            positions::mark(LOC); // each character is its own token
        ASCII_CODE c = BUFFER[LOC];
        if (c == '@') {
            // A doubled @ is stored as one; a single @ ends the string whatever follows, and the
            // test after the loop reports it unless that is '>'.
            if (BUFFER[LOC + 1] != '@') break;
            append_to_text('@');
            LOC += 2;
            continue;
        }
        append_char(c);
        ++LOC;
    }
    if (LOC >= LIMIT) {
        diagnostics::report("! Дословная строка не закончилась");
        LOC = LIMIT + 1;
        return;
    }
    if (BUFFER[LOC + 1] != '>')
        diagnostics::report("! Следует удваивать знаки @ в дословных строках");
    LOC += 2;
}

// Supplies the missing parentheses, so that a text with two left open gets "))" at its end. Must
// run before finish_text, while the text can still grow.
void close_parentheses(long balance) {
    if (balance <= 0) return;
    if (balance == 1) {
        diagnostics::print_nl("! Пропущена )");
    } else {
        diagnostics::print_nl("! Пропущены ");
        diagnostics::print_int(balance);
        diagnostics::print(" скобок )");
    }
    diagnostics::ERROR();
    for (long k = 0; k < balance; ++k) append_to_text(')');
}

} // namespace

// The argument t is MODULE_REF_CODE for a Pascal part, otherwise the ilk of the macro. A macro
// text ends at the next definition, program part, module reference or module start; a Pascal part
// ends only at a module start, and stores module references as tokens.
void SCAN_REPL(EIGHT_BITS t) {
    bool macro = t != MODULE_REF_CODE;
    long balance = 0; // counts on past 255
    EIGHT_BITS a;
    for (;;) {
        a = GET_NEXT();
        // Must come before the switch: a Cyrillic byte can have the same value as a code from 128
        // to 138.
        if (FCYR_SIGN) {
            if (a >= 128) memory::note_one_letter(a);
            append_literal_pair(a);
            continue;
        }
        bool ends = false;
        switch (a) {
            case '(':
                ++balance;
                append_to_text(a);
                break;
            case ')':
                // An extra parenthesis is stored but not counted, so balance never goes below 0
                // and a later '(' still needs its own partner.
                if (balance == 0)
                    diagnostics::report("! Лишняя )");
                else
                    --balance;
                append_to_text(a);
                break;
            case '#': append_to_text(t == memory::PARAM_MACRO_ILK ? PARAM_MARK : a); break;
            case IDENTIFIER_CODE: {
                NAME_POINTER p = ID_LOOKUP(memory::ORDINARY_ILK);
                append_token_to_text(name_reference(p));
                break;
            }
            case MODULE_REF_CODE:
            case ASM_MODULE_REF_CODE:
                if (macro) {
                    ends = true;
                } else {
                    append_token_to_text(module_reference(CUR_MODULE));
                }
                break;
            case '\'':
                scan_quoted_string();
                // Here a is still the quote that opened the string; it now serves as the closing
                // one, which scan_quoted_string leaves out.
                append_to_text(a);
                break;
            case LITERAL_STRING_CODE:
                scan_literal_string();
                append_to_text(a);
                break;
            case SKIPPED_DEFINITION_CODE:
            case MACRO_DEFINITION_CODE:
            case PROGRAM_PART_CODE:
            case ASM_PROGRAM_PART_CODE:
                if (macro) {
                    ends = true;
                } else {
                    // Nothing is stored for the code, and the scan of the Pascal part goes on
                    // behind it.
                    diagnostics::print_nl("! @");
                    diagnostics::print_code(BUFFER[LOC - 1]);
                    diagnostics::print(" отбрасывается в текстах Pascal");
                    diagnostics::ERROR();
                }
                break;
            case MODULE_START_CODE: ends = true; break;
            default: append_to_text(a); break;
        }
        if (ends) break;
    }
    // Hands the token that ended the text to the caller, who continues from it without reading it
    // again.
    NEXT_CONTROL = a;
    close_parentheses(balance);
    CUR_REPL_TEXT = memory::finish_text();
    ASM_MODE = false;
}

void DEFINE_MACRO(EIGHT_BITS t) {
    NAME_POINTER p = memory::ID_LOOKUP(defined_name, defined_length, 0, t);
    SCAN_REPL(t);
    memory::set_macro_text(p, CUR_REPL_TEXT);
}

// ---------------------------------------------------------------- definitions

namespace {

// Keeps the name just scanned as the name of the definition.
void keep_defined_name() {
    defined_length = ID_LOC - ID_FIRST;
    std::memcpy(defined_name, &BUFFER[ID_FIRST], static_cast<std::size_t>(defined_length));
}

} // namespace

// The sign after the name decides the kind: "=" a numeric definition, "==" a simple macro, "(#)=="
// a macro with a parameter. A rejected definition leaves NEXT_CONTROL at the token that did not
// fit.
void scan_definition() {
    NEXT_CONTROL = GET_NEXT();
    // Strings arrive as IDENTIFIER_CODE too, so the double quote has to be ruled out separately.
    if (!next_is(IDENTIFIER_CODE) || BUFFER[ID_FIRST] == '"') {
        diagnostics::report(
            "! Определение отброшено, должно начинаться с идентификатора длиной > 1");
        tell_part(PartOpened::definition_rejected, -1);
        return;
    }
    keep_defined_name();
    if (DEFINITION_WATCH.told) DEFINITION_WATCH.told(DEFINITION_WATCH.context);
    NEXT_CONTROL = GET_NEXT();
    if (next_is('=')) {
        SCAN_NUMERIC(memory::ID_LOOKUP(defined_name, defined_length, 0, memory::NUMERIC_ILK));
        return;
    }
    if (next_is(DOUBLE_EQUAL_CODE)) {
        DEFINE_MACRO(memory::SIMPLE_MACRO_ILK);
        return;
    }
    if (next_is('(')) {
        NEXT_CONTROL = GET_NEXT();
        if (next_is('#')) {
            NEXT_CONTROL = GET_NEXT();
            if (next_is(')')) {
                NEXT_CONTROL = GET_NEXT();
                if (next_is('=')) {
                    // "(#)=" can only mean a macro, so after the message it is handled just like
                    // "(#)==".
                    diagnostics::report("! Используйте == для макросов");
                    DEFINE_MACRO(memory::PARAM_MACRO_ILK);
                    return;
                }
                if (next_is(DOUBLE_EQUAL_CODE)) {
                    DEFINE_MACRO(memory::PARAM_MACRO_ILK);
                    return;
                }
            }
        }
    }
    // Reached from every level of the nested tests above, whichever part of "(#)==" was missing.
    diagnostics::report("! Определение отброшено, т. к. плохо началось");
    tell_part(PartOpened::definition_rejected, -1);
}

} // namespace scan
