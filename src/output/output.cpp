// Phase two: GET_OUTPUT walks the stored texts through a stack of levels,
// SEND_OUT and its companions build and break the lines of the Pascal file,
// and SEND_THE_OUTPUT translates each token into Pascal text.
#include "output/output.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "scan/scan.h"

namespace output {

using charset::FCYR_SIGN;
using charset::XCHR;
using memory::EQUIV;
using memory::ILK;
using memory::NAME_PTR;
using memory::TEXT_LINK;
using memory::TEXT_PTR;
using memory::TOK_MEM;
using memory::TOK_PTR;
using memory::TOK_START;
using memory::Z;
using namespace scan; // the code values

OUTPUT_STATE CUR_STATE;
OUTPUT_STATE STACK[STACK_SIZE + 1];
int STACK_PTR = 0;
int ZO = 0;
std::int32_t CUR_VAL = 0;

ASCII_CODE OUT_BUF[OUT_BUF_SIZE + 1];
int OUT_PTR = 0, BREAK_PTR = 0, SEMI_PTR = 0;
EIGHT_BITS OUT_STATE = AFTER_SYMBOL;
std::int32_t OUT_VAL = 0, OUT_APP = 0;
ASCII_CODE OUT_SIGN = 0;
int LAST_SIGN = 1;
ASCII_CODE OUT_CONTRIB[LINE_LENGTH + 1];
long BRACE_LEVEL = 0;
platform::TextOut PASCAL_FILE;

namespace {
// A sign held right after a multiplying symbol or an operator word: the signed
// constant that follows is that operator's operand and is written at once.
bool sign_after_operator = false;
} // namespace

void reset() {
    CUR_STATE = OUTPUT_STATE{};
    STACK_PTR = 0;
    ZO = 0;
    CUR_VAL = 0;
    std::memset(OUT_BUF, 0, sizeof OUT_BUF);
    OUT_PTR = BREAK_PTR = SEMI_PTR = 0;
    OUT_STATE = AFTER_SYMBOL;
    OUT_VAL = OUT_APP = 0;
    OUT_SIGN = 0;
    LAST_SIGN = 1;
    sign_after_operator = false;
    BRACE_LEVEL = 0;
}

namespace {

// Folded values wrap as 32-bit signed values.
std::int32_t wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Reads the text t from its beginning on the current level.
void enter_text(TEXT_POINTER t) {
    if (t >= TEXT_PTR) diagnostics::IMPOSSIBLE_STATE("output");
    CUR_STATE.REPL_FIELD = t;
    ZO = t % 3;
    CUR_STATE.BYTE_FIELD = TOK_START[t];
    CUR_STATE.END_FIELD = TOK_START[t + 3];
}

bool text_exhausted() { return CUR_STATE.BYTE_FIELD >= CUR_STATE.END_FIELD; }

EIGHT_BITS next_byte() { return TOK_MEM[ZO][CUR_STATE.BYTE_FIELD++]; }

} // namespace

// ---------------------------------------------------------------- the output stack

void PUSH_LEVEL(NAME_POINTER p) {
    if (STACK_PTR == STACK_SIZE) diagnostics::CAPACITY_EXCEEDED("стека");
    STACK[STACK_PTR++] = CUR_STATE;
    CUR_STATE.NAME_FIELD = p;
    CUR_STATE.MOD_FIELD = 0;
    enter_text(EQUIV[p]);
}

void POP_LEVEL() {
    SIXTEEN_BITS l = TEXT_LINK[CUR_STATE.REPL_FIELD];
    if (l == 0) {
        if (ILK[CUR_STATE.NAME_FIELD] == memory::PARAM_MACRO_ILK) {
            // The expansion of a macro with a parameter ends: release its argument.
            --NAME_PTR;
            --TEXT_PTR;
            Z = TEXT_PTR % 3;
            TOK_PTR[Z] = TOK_START[TEXT_PTR];
        }
    } else if (l < memory::MAX_TEXTS) {
        enter_text(l);
        CUR_STATE.MOD_FIELD = 0;
        return;
    }
    if (--STACK_PTR > 0) {
        CUR_STATE = STACK[STACK_PTR];
        ZO = CUR_STATE.REPL_FIELD % 3;
    }
}

namespace {

void store_argument_byte(EIGHT_BITS b) {
    if (TOK_PTR[Z] >= memory::MAX_TOKS - 1) diagnostics::CAPACITY_EXCEEDED("памяти лексем");
    TOK_MEM[Z][TOK_PTR[Z]++] = b;
}

// Copies a token of two bytes, unless the text ends between them.
bool copy_pair(EIGHT_BITS first) {
    if (text_exhausted()) return false;
    store_argument_byte(first);
    store_argument_byte(next_byte());
    return true;
}

// Copies the bytes of the argument up to its closing ")", which is not stored. An
// argument ends at the latest with the text that holds its "(".
void copy_argument() {
    long balance = 1;
    while (!text_exhausted()) {
        EIGHT_BITS b = next_byte();
        if (b == PARAM_MARK) {
            memory::STORE_TWO_BYTES(static_cast<SIXTEEN_BITS>(32767 + NAME_PTR));
        } else if (b == LITERAL_CHAR_PREFIX || b >= 128) {
            if (!copy_pair(b)) return;
        } else if (b == '(') {
            ++balance;
            store_argument_byte(b);
        } else if (b == ')') {
            if (--balance == 0) return;
            store_argument_byte(b);
        } else if (b == '\'') {
            // A quoted string is copied byte for byte up to its closing "'", without
            // looking at what the bytes mean: one may be the second byte of a name.
            store_argument_byte(b);
            while (!text_exhausted()) {
                EIGHT_BITS s = next_byte();
                store_argument_byte(s);
                if (s == '\'') break;
            }
        } else {
            store_argument_byte(b);
        }
    }
}

// Collects the argument of the macro m into a temporary text and pseudo-entry;
// false when no argument follows.
bool collect_argument(NAME_POINTER m) {
    while (text_exhausted() && STACK_PTR > 0) POP_LEVEL();
    if (STACK_PTR == 0 || TOK_MEM[ZO][CUR_STATE.BYTE_FIELD] != '(') {
        diagnostics::print_nl("! Не дан параметр для ");
        memory::PRINT_ID(m);
        diagnostics::ERROR();
        return false;
    }
    ++CUR_STATE.BYTE_FIELD;
    copy_argument();
    if (NAME_PTR > memory::MAX_NAMES - 2) diagnostics::CAPACITY_EXCEEDED("память имён");
    EQUIV[NAME_PTR] = TEXT_PTR;
    ILK[NAME_PTR] = memory::SIMPLE_MACRO_ILK;
    memory::BYTE_START[NAME_PTR + 2] = memory::BYTE_PTR[NAME_PTR % 2];
    ++NAME_PTR;
    if (TEXT_PTR > memory::MAX_TEXTS - 3) diagnostics::CAPACITY_EXCEEDED("памяти текстов");
    TEXT_LINK[TEXT_PTR] = 0;
    memory::finish_text();
    return true;
}

// Everything GET_OUTPUT does beyond handing out a one-byte token: levels that end,
// literal characters, names, macros and modules. Kept out of line so that the
// common case stays short.
[[gnu::noinline]] SIXTEEN_BITS get_output_slowly() {
    for (;;) {
        if (STACK_PTR == 0) {
            FCYR_SIGN = false;
            return 0;
        }
        if (text_exhausted()) {
            CUR_VAL = -static_cast<std::int32_t>(CUR_STATE.MOD_FIELD);
            POP_LEVEL();
            if (CUR_VAL != 0) {
                FCYR_SIGN = false;
                return MODULE_NUMBER_CODE;
            }
            continue;
        }
        EIGHT_BITS a = next_byte();
        if (a == LITERAL_CHAR_PREFIX) {
            if (text_exhausted()) diagnostics::IMPOSSIBLE_STATE("output");
            FCYR_SIGN = true;
            return next_byte();
        }
        FCYR_SIGN = false;
        if (a < 128) {
            if (a != PARAM_MARK) return a;
            PUSH_LEVEL(static_cast<NAME_POINTER>(NAME_PTR - 1));
            continue;
        }
        if (text_exhausted()) diagnostics::IMPOSSIBLE_STATE("output");
        int v = (a - 128) * 256 + next_byte();
        if (v < MODULE_REF_OFFSET) {
            if (v >= NAME_PTR) diagnostics::IMPOSSIBLE_STATE("output");
            NAME_POINTER p = static_cast<NAME_POINTER>(v);
            switch (ILK[p]) {
                case memory::ORDINARY_ILK: CUR_VAL = p; return IDENTIFIER_CODE;
                case memory::NUMERIC_ILK: CUR_VAL = EQUIV[p] - 32768; return NUMBER_CODE;
                case memory::SIMPLE_MACRO_ILK: PUSH_LEVEL(p); continue;
                case memory::PARAM_MACRO_ILK:
                    if (collect_argument(p)) PUSH_LEVEL(p);
                    continue;
                default: diagnostics::IMPOSSIBLE_STATE("output");
            }
        }
        if (v < MODULE_NUMBER_OFFSET) {
            int p = v - MODULE_REF_OFFSET;
            if (p >= NAME_PTR) diagnostics::IMPOSSIBLE_STATE("output");
            if (EQUIV[p] != 0) {
                PUSH_LEVEL(static_cast<NAME_POINTER>(p));
            } else if (p != 0) {
                diagnostics::print_nl("! Отсутствует: <");
                memory::PRINT_ID(static_cast<NAME_POINTER>(p));
                diagnostics::print(">");
                diagnostics::ERROR();
            }
            continue;
        }
        CUR_VAL = v - MODULE_NUMBER_OFFSET;
        CUR_STATE.MOD_FIELD = static_cast<SIXTEEN_BITS>(CUR_VAL);
        return MODULE_NUMBER_CODE;
    }
}

} // namespace

namespace {

// GET_OUTPUT, inlined into the translator below, which takes every token through it.
[[gnu::always_inline]] inline SIXTEEN_BITS next_output() {
    // The common cases first: a one-byte token, or an ordinary identifier or a number
    // of the current text.
    if (STACK_PTR > 0 && !text_exhausted()) {
        const EIGHT_BITS* t = &TOK_MEM[ZO][CUR_STATE.BYTE_FIELD];
        if (t[0] > LITERAL_CHAR_PREFIX && t[0] < 128) {
            ++CUR_STATE.BYTE_FIELD;
            FCYR_SIGN = false;
            return t[0];
        }
        if (t[0] >= 128 && CUR_STATE.BYTE_FIELD + 1 < CUR_STATE.END_FIELD) {
            int p = (t[0] - 128) * 256 + t[1];
            if (p < NAME_PTR && ILK[p] <= memory::NUMERIC_ILK) {
                CUR_STATE.BYTE_FIELD += 2;
                FCYR_SIGN = false;
                if (ILK[p] == memory::NUMERIC_ILK) {
                    CUR_VAL = EQUIV[p] - 32768;
                    return NUMBER_CODE;
                }
                CUR_VAL = p;
                return IDENTIFIER_CODE;
            }
        }
    }
    return get_output_slowly();
}

} // namespace

SIXTEEN_BITS GET_OUTPUT() { return next_output(); }

// ---------------------------------------------------------------- the output buffer

namespace {

void append(ASCII_CODE c) { OUT_BUF[OUT_PTR++] = c; }

void check_line() {
    if (OUT_PTR > LINE_LENGTH) FLUSH_BUFFER();
}

// True when the n codes at w spell the word, in any letter case.
bool same_word(const ASCII_CODE* w, int n, const char* word) {
    for (int k = 0; k < n; ++k)
        if ((w[k] | 0x20) != word[k]) return false;
    return word[n] == 0;
}

// DIV, MOD, AND, SHL or SHR in any letter case: operators that bind more tightly
// than addition, so a constant next to them must not be folded.
bool is_multiplying_word(const ASCII_CODE* w, int n) {
    return same_word(w, n, "div") || same_word(w, n, "mod") || same_word(w, n, "and") ||
           same_word(w, n, "shl") || same_word(w, n, "shr");
}

// Those, and OR, XOR and NOT: a constant right after any of them is their operand
// alone, so it must not be folded with the terms that follow it.
bool is_operator_word(const ASCII_CODE* w, int n) {
    return is_multiplying_word(w, n) || same_word(w, n, "or") || same_word(w, n, "xor") ||
           same_word(w, n, "not");
}

void write_held_value() {
    if (OUT_VAL < 0 || (OUT_VAL == 0 && LAST_SIGN < 0))
        append('-');
    else if (OUT_SIGN != 0)
        append(OUT_SIGN);
    std::int64_t v = OUT_VAL;
    APP_VAL(v < 0 ? -v : v);
    check_line();
}

bool binds_tighter(EIGHT_BITS t, SIXTEEN_BITS v) {
    if (t == CONTRIB_FRACTION) return true;
    if (t == CONTRIB_WORD) return is_multiplying_word(&OUT_CONTRIB[1], v);
    if (t == CONTRIB_CHAR) return v == '*' || v == '/';
    return false;
}

void append_directly(std::int32_t v) {
    if (v >= 0) {
        if (OUT_STATE == AFTER_WORD) {
            BREAK_PTR = OUT_PTR;
            append(' ');
        }
        APP_VAL(v);
        check_line();
        OUT_STATE = AFTER_WORD;
    } else {
        append('(');
        append('-');
        APP_VAL(-std::int64_t{v});
        append(')');
        check_line();
        OUT_STATE = AFTER_SYMBOL;
    }
}

// The last contribution is an operator word (the word stands at BREAK_PTR, after
// its separating space if it has one).
bool after_operator_word() {
    int start = BREAK_PTR;
    if (start < OUT_PTR && OUT_BUF[start] == ' ') ++start;
    return OUT_PTR - start <= 3 && is_operator_word(&OUT_BUF[start], OUT_PTR - start);
}

// The buffer ends with the exponent letter of a real constant: an "E" or "e" right
// after a digit or a point. The signed exponent after it belongs to that constant.
bool after_exponent_letter() {
    if (OUT_PTR < 2) return false;
    ASCII_CODE letter = OUT_BUF[OUT_PTR - 1], before = OUT_BUF[OUT_PTR - 2];
    return (letter == 'E' || letter == 'e') && ((before >= '0' && before <= '9') || before == '.');
}

// The last contribution is a "*" or "/" by itself.
bool after_multiplying_symbol() {
    return BREAK_PTR + 1 == OUT_PTR && (OUT_BUF[BREAK_PTR] == '*' || OUT_BUF[BREAK_PTR] == '/');
}

void hold_value(std::int32_t v, ASCII_CODE sign) {
    OUT_SIGN = sign;
    OUT_VAL = v;
    BREAK_PTR = OUT_PTR;
    LAST_SIGN = 1;
    OUT_STATE = VALUE_PENDING;
}

void report_two_numbers() { diagnostics::report("! Два числа встретились без знака между ними"); }

} // namespace

void SEND_OUT(EIGHT_BITS t, SIXTEEN_BITS v) {
    for (bool again = true; again;) {
        again = false;
        switch (OUT_STATE) {
            case AFTER_SYMBOL:
                if (t != CONTRIB_FRACTION) BREAK_PTR = OUT_PTR;
                break;
            case AFTER_WORD:
                if (t != CONTRIB_FRACTION) {
                    BREAK_PTR = OUT_PTR;
                    if (t == CONTRIB_WORD) append(' ');
                }
                break;
            case SIGN_PENDING:
                append(static_cast<ASCII_CODE>(44 - OUT_APP));
                check_line();
                BREAK_PTR = OUT_PTR;
                break;
            case VALUE_PENDING:
            case VALUE_SIGN_PENDING:
                write_held_value();
                OUT_STATE = static_cast<EIGHT_BITS>(OUT_STATE - 2);
                again = true;
                break;
            case TWO_VALUES_PENDING:
                if (binds_tighter(t, v)) {
                    write_held_value();
                    OUT_SIGN = '+';
                    OUT_VAL = OUT_APP;
                } else {
                    OUT_VAL = wrap(std::int64_t{OUT_VAL} + OUT_APP);
                }
                OUT_STATE = VALUE_PENDING;
                again = true;
                break;
            default: break; // NO_BREAK
        }
    }
    if (t == CONTRIB_CHAR) {
        append(static_cast<ASCII_CODE>(v));
    } else {
        std::memcpy(&OUT_BUF[OUT_PTR], &OUT_CONTRIB[1], v);
        OUT_PTR += v;
    }
    check_line();
    if (t == CONTRIB_CHAR && (v == ';' || v == '}') && !FCYR_SIGN) {
        SEMI_PTR = OUT_PTR;
        BREAK_PTR = OUT_PTR;
    }
    OUT_STATE = (t == CONTRIB_WORD || t == CONTRIB_FRACTION) ? AFTER_WORD : AFTER_SYMBOL;
}

void SEND_SIGN(std::int32_t v) {
    switch (OUT_STATE) {
        case SIGN_PENDING:
        case VALUE_SIGN_PENDING: OUT_APP = OUT_APP * v; break;
        case VALUE_PENDING:
            OUT_APP = v;
            OUT_STATE = VALUE_SIGN_PENDING;
            break;
        case TWO_VALUES_PENDING:
            OUT_VAL = wrap(std::int64_t{OUT_VAL} + OUT_APP);
            OUT_APP = v;
            OUT_STATE = VALUE_SIGN_PENDING;
            break;
        default:
            sign_after_operator =
                (OUT_STATE == AFTER_SYMBOL && after_multiplying_symbol()) ||
                (OUT_STATE == AFTER_WORD && (after_operator_word() || after_exponent_letter()));
            BREAK_PTR = OUT_PTR;
            OUT_APP = v;
            OUT_STATE = SIGN_PENDING;
            break;
    }
    LAST_SIGN = OUT_APP;
}

void SEND_VAL(std::int32_t v) {
    switch (OUT_STATE) {
        case AFTER_SYMBOL:
            if (after_multiplying_symbol())
                append_directly(v);
            else
                hold_value(v, 0);
            break;
        case AFTER_WORD:
            if (after_operator_word())
                append_directly(v);
            else
                hold_value(v, ' ');
            break;
        case SIGN_PENDING:
            OUT_SIGN = '+';
            OUT_VAL = wrap(std::int64_t{OUT_APP} * v);
            OUT_STATE = VALUE_PENDING;
            if (sign_after_operator) {
                write_held_value();
                OUT_STATE = AFTER_WORD;
            }
            break;
        case VALUE_PENDING:
            OUT_APP = v;
            OUT_STATE = TWO_VALUES_PENDING;
            report_two_numbers();
            break;
        case VALUE_SIGN_PENDING:
            OUT_APP = wrap(std::int64_t{OUT_APP} * v);
            OUT_STATE = TWO_VALUES_PENDING;
            break;
        case TWO_VALUES_PENDING:
            OUT_VAL = wrap(std::int64_t{OUT_VAL} + OUT_APP);
            OUT_APP = v;
            report_two_numbers();
            break;
        default: append_directly(v); break;
    }
}

void APP_VAL(std::int64_t v) {
    ASCII_CODE digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<ASCII_CODE>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) append(digits[--n]);
}

namespace {

// True when XCHR writes all n codes at p as they are: none is a control code or 127.
// Written without an early exit, so that the compiler can test many at once.
bool all_plain(const ASCII_CODE* p, int n) {
    unsigned char special = 0;
    for (int k = 0; k < n; ++k) special |= static_cast<unsigned char>((p[k] < 32) | (p[k] == 127));
    return special == 0;
}

// Writes OUT_BUF[0..n-1] and a line end to the Pascal file in one piece.
void write_line(int n) {
    unsigned char line[OUT_BUF_SIZE + 2];
    if (all_plain(OUT_BUF, n))
        std::memcpy(line, OUT_BUF, static_cast<std::size_t>(n));
    else
        for (int k = 0; k < n; ++k) line[k] = XCHR[OUT_BUF[k]];
    line[n] = '\r';
    line[n + 1] = '\n';
    PASCAL_FILE.write(line, static_cast<std::size_t>(n) + 2);
}

} // namespace

void FLUSH_BUFFER() {
    int b = BREAK_PTR;
    if (SEMI_PTR != 0 && OUT_PTR - SEMI_PTR <= LINE_LENGTH) BREAK_PTR = SEMI_PTR;
    write_line(BREAK_PTR);
    // A Pascal file that no longer takes what is written ends the run at once,
    // rather than after expanding the rest of the program for nothing; the ending
    // sequence reports the file as it closes it.
    if (PASCAL_FILE.failed()) diagnostics::JUMP_OUT();
    ++input::LINE;
    if (input::LINE % 100 == 0) {
        diagnostics::print(".");
        if (input::LINE % 500 == 0) diagnostics::print_int(input::LINE);
    }
    if (BREAK_PTR < OUT_PTR) {
        if (OUT_BUF[BREAK_PTR] == ' ') {
            ++BREAK_PTR;
            if (BREAK_PTR > b) b = BREAK_PTR;
        }
        std::memmove(OUT_BUF, &OUT_BUF[BREAK_PTR], static_cast<std::size_t>(OUT_PTR - BREAK_PTR));
    }
    OUT_PTR -= BREAK_PTR;
    BREAK_PTR = b - BREAK_PTR;
    SEMI_PTR = 0;
    if (OUT_PTR > LINE_LENGTH) {
        diagnostics::report("! Длинная строка будет обрезана");
        OUT_PTR = LINE_LENGTH;
    }
}

// ---------------------------------------------------------------- the translator

namespace {

constexpr int NONE = -1; // no token read ahead

bool is_digit(SIXTEEN_BITS c) { return !FCYR_SIGN && c >= '0' && c <= '9'; }
bool is_token(SIXTEEN_BITS c, SIXTEEN_BITS code) { return !FCYR_SIGN && c == code; }

void report_large_constant() { diagnostics::report("! Константа слишком велика"); }

void send_transliterated(EIGHT_BITS c) {
    charset::TRANSLIT(c);
    OUT_CONTRIB[1] = static_cast<ASCII_CODE>(charset::CYR_SIGN & 0xFF);
    if (charset::CYR_SIGN > 255) {
        OUT_CONTRIB[2] = static_cast<ASCII_CODE>(charset::CYR_SIGN >> 8);
        SEND_OUT(CONTRIB_WORD, 2);
    } else {
        SEND_OUT(CONTRIB_WORD, 1);
    }
}

// True when none of the n codes at p is 128 or more. Written without an early exit,
// so that the compiler can test many at once.
bool all_latin(const ASCII_CODE* p, int n) {
    unsigned char high = 0;
    for (int k = 0; k < n; ++k) high |= p[k];
    return high < 128;
}

void send_identifier(NAME_POINTER p) {
    const ASCII_CODE* bytes = memory::BYTE_MEM[p % 2];
    int start = memory::BYTE_START[p], end = memory::BYTE_START[p + 2];
    int k = spell_identifier(&bytes[start], end - start, &OUT_CONTRIB[1]);
    SEND_OUT(CONTRIB_WORD, static_cast<SIXTEEN_BITS>(k));
}

void add_contrib(int& k, SIXTEEN_BITS t) {
    if (k < LINE_LENGTH) ++k;
    OUT_CONTRIB[k] = static_cast<ASCII_CODE>(t);
}

// A real constant's part from its point or exponent letter on; returns the token after it.
SIXTEEN_BITS send_fraction(int k, SIXTEEN_BITS t) {
    for (;;) {
        add_contrib(k, t);
        t = GET_OUTPUT();
        if (OUT_CONTRIB[k] == 'E' && (is_token(t, '+') || is_token(t, '-'))) {
            add_contrib(k, t);
            t = GET_OUTPUT();
        } else if (is_token(t, 'e')) {
            t = 'E';
        }
        if (!(is_token(t, 'E') || is_digit(t))) break;
    }
    if (k == LINE_LENGTH) diagnostics::report("! Дробь слишком длинна");
    SEND_OUT(CONTRIB_FRACTION, static_cast<SIXTEEN_BITS>(k));
    return t;
}

SIXTEEN_BITS send_decimal(SIXTEEN_BITS c) {
    std::int32_t n = 0;
    SIXTEEN_BITS t = c;
    do {
        if (n >= 214748364)
            report_large_constant();
        else
            n = 10 * n + (t - '0');
        t = GET_OUTPUT();
    } while (is_digit(t));
    SEND_VAL(n);
    if (is_token(t, 'e')) t = 'E';
    if (is_token(t, 'E')) return send_fraction(0, t);
    return t;
}

// An octal or hexadecimal constant after its prefix; returns the token after it.
SIXTEEN_BITS send_based(int base) {
    const std::int32_t bound = base == 8 ? 268435456 : 134217728;
    std::int32_t n = 0;
    for (;;) {
        SIXTEEN_BITS t = GET_OUTPUT();
        int d;
        if (is_digit(t) && (base == 16 || t <= '7'))
            d = t - '0';
        else if (base == 16 && !FCYR_SIGN && t >= 'A' && t <= 'F')
            d = t - 'A' + 10;
        else {
            SEND_VAL(n);
            return t;
        }
        if (n >= bound)
            report_large_constant();
        else
            n = base * n + d;
    }
}

int send_period() {
    OUT_CONTRIB[1] = '.';
    SIXTEEN_BITS t = GET_OUTPUT();
    if (is_token(t, '.')) {
        OUT_CONTRIB[2] = '.';
        SEND_OUT(CONTRIB_STRING, 2);
        return NONE;
    }
    if (is_digit(t)) return send_fraction(1, t);
    SEND_OUT(CONTRIB_CHAR, '.');
    return t;
}

SIXTEEN_BITS send_quoted_string() {
    OUT_CONTRIB[1] = '\'';
    int k = 1;
    SIXTEEN_BITS t;
    do {
        if (k < LINE_LENGTH) ++k;
        t = GET_OUTPUT();
        OUT_CONTRIB[k] = static_cast<ASCII_CODE>(t);
    } while (t != '\'' && STACK_PTR != 0);
    if (k == LINE_LENGTH) diagnostics::report("! Строка слишком длинная");
    SEND_OUT(CONTRIB_STRING, static_cast<SIXTEEN_BITS>(k));
    t = GET_OUTPUT();
    if (is_token(t, '\'')) OUT_STATE = NO_BREAK;
    return t;
}

void send_literal_string() {
    int k = 0;
    SIXTEEN_BITS t;
    do {
        if (k < LINE_LENGTH) ++k;
        t = GET_OUTPUT();
        OUT_CONTRIB[k] = static_cast<ASCII_CODE>(t);
    } while (t != LITERAL_STRING_CODE && STACK_PTR != 0);
    if (k == LINE_LENGTH) diagnostics::report("! Дословная строка слишком длинна");
    SEND_OUT(CONTRIB_STRING, static_cast<SIXTEEN_BITS>(k - 1));
}

void send_module_number() {
    ASCII_CODE open = BRACE_LEVEL == 0 ? '{' : '[';
    ASCII_CODE close = BRACE_LEVEL == 0 ? '}' : ']';
    int k = 1;
    OUT_CONTRIB[1] = open;
    std::int64_t n = CUR_VAL;
    bool at_end = n < 0;
    if (at_end) {
        OUT_CONTRIB[++k] = ':';
        n = -n;
    }
    std::int64_t divisor = 10;
    while (n >= divisor) divisor *= 10;
    while (divisor > 1) {
        divisor /= 10;
        OUT_CONTRIB[++k] = static_cast<ASCII_CODE>('0' + n / divisor % 10);
    }
    if (!at_end) OUT_CONTRIB[++k] = ':';
    OUT_CONTRIB[++k] = close;
    SEND_OUT(CONTRIB_STRING, static_cast<SIXTEEN_BITS>(k));
}

void send_symbol(const char* symbol) {
    OUT_CONTRIB[1] = static_cast<ASCII_CODE>(symbol[0]);
    OUT_CONTRIB[2] = static_cast<ASCII_CODE>(symbol[1]);
    SEND_OUT(CONTRIB_STRING, 2);
}

// The characters written as they are: "!", the double quote, "(", ")", "*", ",",
// "/", ":" to "@", "[" to "`", "{" and "|".
bool is_plain_symbol(SIXTEEN_BITS c) {
    constexpr std::string_view plain = "!\"()*,/:;<=>?@[\\]^_`{|";
    return c < 128 && plain.find(static_cast<char>(c)) != plain.npos;
}

// Handles one token; returns a token read ahead that still has to be handled, or NONE.
int handle(SIXTEEN_BITS c) {
    if (FCYR_SIGN) {
        if (c >= 128)
            send_transliterated(static_cast<EIGHT_BITS>(c));
        else
            SEND_OUT(CONTRIB_CHAR, c);
        return NONE;
    }
    if (c == IDENTIFIER_CODE) { // the most frequent token of all
        send_identifier(static_cast<NAME_POINTER>(CUR_VAL));
        return NONE;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        OUT_CONTRIB[1] = static_cast<ASCII_CODE>(c);
        SEND_OUT(CONTRIB_WORD, 1);
        return NONE;
    }
    if (c >= '0' && c <= '9') return send_decimal(c);
    if (is_plain_symbol(c)) {
        SEND_OUT(CONTRIB_CHAR, c);
        return NONE;
    }
    switch (c) {
        case 0: return NONE;
        case OCTAL_PREFIX_CODE: return send_based(8);
        case HEX_PREFIX_CODE: return send_based(16);
        case NUMBER_CODE: SEND_VAL(CUR_VAL); return NONE;
        case CHECK_SUM_CODE: SEND_VAL(memory::POOL_CHECK_SUM); return NONE;
        case '+': SEND_SIGN(1); return NONE;
        case '-': SEND_SIGN(-1); return NONE;
        case '.': return send_period();
        case ASSIGN_CODE: send_symbol(":="); return NONE;
        case UNEQUAL_CODE: send_symbol("<>"); return NONE;
        case LESS_EQUAL_CODE: send_symbol("<="); return NONE;
        case GREATER_EQUAL_CODE: send_symbol(">="); return NONE;
        case DOUBLE_EQUAL_CODE: send_symbol("=="); return NONE;
        case RANGE_CODE: send_symbol(".."); return NONE;
        case '\'': return send_quoted_string();
        case LITERAL_STRING_CODE: send_literal_string(); return NONE;
        case COMMENT_OPEN_CODE:
            SEND_OUT(CONTRIB_CHAR, BRACE_LEVEL == 0 ? '{' : '[');
            ++BRACE_LEVEL;
            return NONE;
        case COMMENT_CLOSE_CODE:
            if (BRACE_LEVEL > 0) {
                --BRACE_LEVEL;
                SEND_OUT(CONTRIB_CHAR, BRACE_LEVEL == 0 ? '}' : ']');
            } else {
                diagnostics::report("! Лишняя @}");
            }
            return NONE;
        case MODULE_NUMBER_CODE: send_module_number(); return NONE;
        case GLUE_CODE:
            SEND_OUT(CONTRIB_FRACTION, 0);
            OUT_STATE = NO_BREAK;
            return NONE;
        case '#': // a character code such as #13
        case '$': // hexadecimal, binary and octal constants of Pascal: $FF, %101, &17
        case '%':
        case '&':
            SEND_OUT(CONTRIB_CHAR, c);
            OUT_STATE = NO_BREAK;
            return NONE;
        case LINE_BREAK_CODE: send_line_break(); return NONE;
        default:
            diagnostics::print_nl("! Нельзя вывести код ASCII ");
            diagnostics::print_int(c);
            diagnostics::ERROR();
            return NONE;
    }
}

} // namespace

void send_line_break() {
    SEND_OUT(CONTRIB_STRING, 0);
    while (OUT_PTR > 0) {
        if (OUT_PTR <= LINE_LENGTH) BREAK_PTR = OUT_PTR;
        FLUSH_BUFFER();
    }
    OUT_STATE = AFTER_SYMBOL;
}

void SEND_THE_OUTPUT() {
    while (STACK_PTR > 0) {
        // A handler that read one token too far hands it back to be handled in turn.
        int c = next_output();
        while (c != NONE) c = handle(static_cast<SIXTEEN_BITS>(c));
    }
}

void start_phase_two() {
    STACK_PTR = 1;
    BRACE_LEVEL = 0;
    CUR_STATE.NAME_FIELD = 0;
    CUR_STATE.MOD_FIELD = 0;
    enter_text(TEXT_LINK[0]);
    OUT_STATE = AFTER_SYMBOL;
    OUT_PTR = BREAK_PTR = SEMI_PTR = 0;
    OUT_BUF[0] = 0;
    input::LINE = 1;
}

void finish_phase_two() {
    SEND_OUT(CONTRIB_STRING, 0); // writes a sign or number still held
    BREAK_PTR = OUT_PTR;
    SEMI_PTR = 0;
    FLUSH_BUFFER();
}

int spell_identifier(const ASCII_CODE* bytes, int length, ASCII_CODE* out) {
    int k = 0;
    if (all_latin(bytes, length)) {
        // Latin letters, digits and "_" transliterate to themselves.
        k = std::min(length, MAX_ID_LENGTH);
        std::memcpy(out, bytes, static_cast<std::size_t>(k));
        return k;
    }
    ASCII_CODE spelled[MAX_ID_LENGTH + 1];
    for (int j = 0; j < length && k < MAX_ID_LENGTH; ++j) {
        SIXTEEN_BITS v = charset::transliteration(bytes[j]);
        spelled[k++] = static_cast<ASCII_CODE>(v & 0xFF);
        if (v > 255) spelled[k++] = static_cast<ASCII_CODE>(v >> 8);
    }
    if (k > MAX_ID_LENGTH) k = MAX_ID_LENGTH;
    std::memcpy(out, spelled, static_cast<std::size_t>(k));
    return k;
}

} // namespace output
