// The output buffer, the second stage of phase two: SEND_OUT and its companions
// put the contributions of the translator into lines, fold signed constants,
// and break the lines of the Pascal file at 72 characters (FLUSH_BUFFER).
#include <cstdint>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "output/internal.h"
#include "output/output.h"

namespace output {

using charset::FCYR_SIGN;
using charset::XCHR;

ASCII_CODE OUT_BUF[OUT_BUF_SIZE + 1];
int OUT_PTR = 0, BREAK_PTR = 0, SEMI_PTR = 0;
EIGHT_BITS OUT_STATE = AFTER_SYMBOL;
std::int32_t OUT_VAL = 0, OUT_APP = 0;
ASCII_CODE OUT_SIGN = 0;
int LAST_SIGN = 1;
ASCII_CODE OUT_CONTRIB[LINE_LENGTH + 1];
platform::TextOut PASCAL_FILE;

namespace {
// A sign held right after a multiplying symbol or an operator word: the signed
// constant that follows is that operator's operand and is written at once.
bool sign_after_operator = false;
// The first of the signs before the constant held last (+1 or -1): the operator
// that joins that constant to what stands before it. The signs after it are the
// constant's own, and so is the sign of a negative numeric macro.
std::int32_t first_sign = 1;
} // namespace

void reset_buffer() {
    std::memset(OUT_BUF, 0, sizeof OUT_BUF);
    OUT_PTR = BREAK_PTR = SEMI_PTR = 0;
    OUT_STATE = AFTER_SYMBOL;
    OUT_VAL = OUT_APP = 0;
    OUT_SIGN = 0;
    LAST_SIGN = 1;
    sign_after_operator = false;
    first_sign = 1;
}

namespace {

// Appends one code to the line being built.
void append_to_line(ASCII_CODE c) { OUT_BUF[OUT_PTR++] = c; }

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
        append_to_line('-');
    else if (OUT_SIGN != 0)
        append_to_line(OUT_SIGN);
    std::int64_t v = OUT_VAL;
    APP_VAL(v < 0 ? -v : v);
    check_line();
}

// AND or SHR in any letter case: operators for which a sign moved out of their left
// operand changes the result, as it does not for *, /, DIV, MOD and SHL.
[[gnu::noinline]] bool sign_changes_result(EIGHT_BITS t, SIXTEEN_BITS v) {
    return t == CONTRIB_WORD &&
           (same_word(&OUT_CONTRIB[1], v, "and") || same_word(&OUT_CONTRIB[1], v, "shr"));
}

// Writes the held constant whose sign was moved as its operator and its own value in
// parentheses: a held 5 that stands for "- (-5)" is written "-(-5)".
[[gnu::noinline]] void write_held_value_apart() {
    append_to_line(OUT_VAL > 0 ? '-' : '+');
    append_to_line('(');
    append_to_line('-');
    std::int64_t v = OUT_VAL;
    APP_VAL(v < 0 ? -v : v);
    append_to_line(')');
    check_line();
}

bool fits_32_bits(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Of two held constants, writes the first and holds the second alone.
[[gnu::noinline]] void write_first_of_two() {
    write_held_value();
    OUT_SIGN = '+';
    OUT_VAL = OUT_APP;
}

// Folds the two held constants into one, unless their sum leaves the 32-bit range:
// then both are written as they stand.
[[gnu::noinline]] void fold_held_values() {
    std::int64_t sum = std::int64_t{OUT_VAL} + OUT_APP;
    if (!fits_32_bits(sum)) {
        write_first_of_two();
        return;
    }
    OUT_VAL = static_cast<std::int32_t>(sum);
}

// The constant held after a sign is negative by itself (its value times its own
// signs), so the sign it is written with is not the operator that joins it: that
// operator's sign was moved into it.
bool sign_moved() { return OUT_SIGN == '+' && OUT_VAL != 0 && (OUT_VAL < 0) != (first_sign < 0); }

// A sign of +1 or -1 applied to a value other than the least 32-bit value.
std::int32_t apply_sign(std::int32_t sign, std::int32_t v) { return sign < 0 ? -v : v; }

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
            append_to_line(' ');
        }
        APP_VAL(v);
        check_line();
        OUT_STATE = AFTER_WORD;
    } else {
        append_to_line('(');
        append_to_line('-');
        APP_VAL(-std::int64_t{v});
        append_to_line(')');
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

// Writes the held constant before a contribution of kind t, or folds the two held
// ones first; OUT_STATE becomes the state that the contribution meets.
void write_held_values(EIGHT_BITS t, SIXTEEN_BITS v) {
    if (OUT_STATE == TWO_VALUES_PENDING) {
        if (binds_tighter(t, v))
            write_first_of_two();
        else
            fold_held_values();
        OUT_STATE = VALUE_PENDING;
    }
    if (OUT_STATE == VALUE_PENDING && sign_moved() && sign_changes_result(t, v)) {
        write_held_value_apart();
        OUT_STATE = AFTER_SYMBOL;
    } else {
        write_held_value();
        OUT_STATE = static_cast<EIGHT_BITS>(OUT_STATE - 2);
    }
}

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
                    if (t == CONTRIB_WORD) append_to_line(' ');
                }
                break;
            case SIGN_PENDING:
                append_to_line(OUT_APP > 0 ? '+' : '-'); // OUT_APP is 1 or -1 here
                check_line();
                BREAK_PTR = OUT_PTR;
                break;
            case VALUE_PENDING:
            case VALUE_SIGN_PENDING:
            case TWO_VALUES_PENDING:
                write_held_values(t, v);
                again = true;
                break;
            default: break; // NO_BREAK
        }
    }
    if (t == CONTRIB_CHAR) {
        append_to_line(static_cast<ASCII_CODE>(v));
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
        case VALUE_SIGN_PENDING: OUT_APP *= v; break; // signs of +1 and -1 combine
        case VALUE_PENDING:
            OUT_APP = v;
            first_sign = v;
            OUT_STATE = VALUE_SIGN_PENDING;
            break;
        case TWO_VALUES_PENDING:
            fold_held_values();
            OUT_APP = v;
            first_sign = v;
            OUT_STATE = VALUE_SIGN_PENDING;
            break;
        default:
            sign_after_operator =
                (OUT_STATE == AFTER_SYMBOL && after_multiplying_symbol()) ||
                (OUT_STATE == AFTER_WORD && (after_operator_word() || after_exponent_letter()));
            BREAK_PTR = OUT_PTR;
            OUT_APP = v;
            first_sign = v;
            OUT_STATE = SIGN_PENDING;
            break;
    }
    LAST_SIGN = OUT_APP;
}

namespace {

// A minus before the least 32-bit value: the sign cannot go into it, so whatever is
// held is written with the sign, and the value in parentheses.
void write_sign_apart(std::int32_t v) {
    SEND_OUT(CONTRIB_FRACTION, 0);
    append_directly(v);
}

} // namespace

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
        case SIGN_PENDING: {
            if (OUT_APP < 0 && v == INT32_MIN) {
                write_sign_apart(v);
                break;
            }
            OUT_SIGN = '+';
            OUT_VAL = apply_sign(OUT_APP, v);
            OUT_STATE = VALUE_PENDING;
            if (sign_after_operator) {
                write_held_value();
                OUT_STATE = AFTER_WORD;
            }
            break;
        }
        case VALUE_PENDING:
            OUT_APP = v;
            first_sign = 1;
            OUT_STATE = TWO_VALUES_PENDING;
            report_two_numbers();
            break;
        case VALUE_SIGN_PENDING: {
            if (OUT_APP < 0 && v == INT32_MIN) {
                write_sign_apart(v);
                break;
            }
            OUT_APP = apply_sign(OUT_APP, v);
            OUT_STATE = TWO_VALUES_PENDING;
            break;
        }
        case TWO_VALUES_PENDING:
            fold_held_values();
            OUT_APP = v;
            first_sign = 1;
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
    while (n > 0) append_to_line(digits[--n]);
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

} // namespace output
