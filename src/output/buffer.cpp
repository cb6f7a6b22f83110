// The output buffer, the second stage of phase two: SEND_OUT and its companions
// put the contributions of the translator into lines, fold signed constants,
// and break the lines of the Pascal file at 72 characters (FLUSH_BUFFER).
#include <cstdint>
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "output/internal.h"
#include "output/origins.h"
#include "output/output.h"
#include "positions/positions.h"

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

constexpr int NONE = -1; // no position

// Places where a character-string constant may be broken: before its first part,
// where a break point lies, or at a joint between two of its parts, where the line
// ends with "+" so that the compiler reads the same string.
constexpr EIGHT_BITS CONSTANT_START = 1;
constexpr EIGHT_BITS PART_JOINT = 2;
struct PartMark {
    int at;          // the position of the part's opening character in OUT_BUF
    EIGHT_BITS kind; // CONSTANT_START or PART_JOINT
};
PartMark part_marks[OUT_BUF_SIZE + 1]; // in increasing order of position
int part_mark_count = 0;

// The latest part of a constant, at positions counted from the start of the Pascal
// file (line_origin plus the position in OUT_BUF), which need no moving when a line
// is written.
std::int64_t line_origin = 0;    // codes written from the front of the buffer so far
EIGHT_BITS last_part = 0;        // its kind; 0: none
std::int64_t last_part_at = 0;   // where it opens
std::int64_t last_part_end = 0;  // just after it, for a quoted part
bool last_part_marked = false;   // it opens at a joint
bool last_part_at_break = false; // a break point lies right before it
bool last_part_joined = false;   // it is a quoted string that goes on after a doubled quote

int asm_from = NONE;       // where the open assembler statement begins; NONE: none is open
int directive_from = NONE; // where the open compiler directive begins; NONE: none is open
} // namespace

void forget_break_rules() {
    part_mark_count = 0;
    line_origin = 0;
    last_part = 0;
    asm_from = directive_from = NONE;
}

void reset_buffer() {
    std::memset(OUT_BUF, 0, sizeof OUT_BUF);
    OUT_PTR = BREAK_PTR = SEMI_PTR = 0;
    diagnostics::PASCAL_LINE = {OUT_BUF, &OUT_PTR};
    OUT_STATE = AFTER_SYMBOL;
    OUT_VAL = OUT_APP = 0;
    OUT_SIGN = 0;
    LAST_SIGN = 1;
    sign_after_operator = false;
    first_sign = 1;
    forget_break_rules();
}

namespace {

// Appends one code to the line being built.
void append_to_line(ASCII_CODE c) { OUT_BUF[OUT_PTR++] = c; }

void check_line() {
    if (OUT_PTR > LINE_LENGTH) FLUSH_BUFFER();
}

bool is_latin_letter(ASCII_CODE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_decimal_digit(ASCII_CODE c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(ASCII_CODE c) {
    return is_decimal_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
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
    if (positions::SINK) [[unlikely]]
        origins::piece_starts(origins::Piece::VALUE, OUT_PTR);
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
    if (positions::SINK) [[unlikely]]
        origins::piece_starts(origins::Piece::VALUE, OUT_PTR);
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
    if (positions::SINK) [[unlikely]]
        origins::second_value_first();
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
    if (positions::SINK) [[unlikely]]
        origins::piece_starts(origins::Piece::VALUE, OUT_PTR);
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
    return (letter == 'E' || letter == 'e') && (is_decimal_digit(before) || before == '.');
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
                if (positions::SINK) [[unlikely]]
                    origins::piece_starts(origins::Piece::SIGN, OUT_PTR);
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
    if (positions::SINK) [[unlikely]]
        origins::piece_starts(origins::Piece::CONTRIBUTION, OUT_PTR, t == CONTRIB_CHAR ? 1 : v);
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
        if (v == ';') {
            asm_from = NONE; // a ";" of Pascal text ends the assembler text
        } else {
            directive_from = NONE;
            if (asm_from != NONE) asm_from = OUT_PTR; // a statement may follow a comment
        }
    }
    OUT_STATE = (t == CONTRIB_WORD || t == CONTRIB_FRACTION) ? AFTER_WORD : AFTER_SYMBOL;
}

void SEND_SIGN(std::int32_t v) {
    if (positions::SINK) [[unlikely]]
        origins::sign_sent(OUT_STATE);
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
    bool after_value = OUT_STATE == VALUE_SIGN_PENDING;
    SEND_OUT(CONTRIB_FRACTION, 0);
    // The value in parentheses is the one sent last, held second until now.
    if (positions::SINK && after_value) [[unlikely]]
        origins::second_value_first();
    append_directly(v);
}

} // namespace

void SEND_VAL(std::int32_t v) {
    // Two values held are folded, or the first written, before a third is taken.
    if (positions::SINK && OUT_STATE != TWO_VALUES_PENDING) [[unlikely]]
        origins::value_sent(OUT_STATE);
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
            if (positions::SINK) [[unlikely]]
                origins::value_sent(OUT_STATE);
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

// Writes OUT_BUF[0..n-1], a "+" when `plus`, and a line end to the Pascal file in
// one piece.
[[gnu::always_inline]] inline void write_line(int n, bool plus) {
    if (n < 0) __builtin_unreachable(); // a break point lies in the buffer
    unsigned char line[OUT_BUF_SIZE + 3];
    if (all_plain(OUT_BUF, n))
        std::memcpy(line, OUT_BUF, static_cast<std::size_t>(n));
    else
        for (int k = 0; k < n; ++k) line[k] = XCHR[OUT_BUF[k]];
    if (plus) line[n++] = '+';
    line[n] = '\r';
    line[n + 1] = '\n';
    PASCAL_FILE.write(line, static_cast<std::size_t>(n) + 2);
}

// The buffer ends with the number of a "#" that stands at k - 1: decimal digits, or
// "$" and hexadecimal digits.
bool ends_with_code_number(int k) {
    bool hex = k < OUT_PTR && OUT_BUF[k] == '$';
    if (hex) ++k;
    if (k >= OUT_PTR) return false;
    for (; k < OUT_PTR; ++k)
        if (!(hex ? is_hex_digit(OUT_BUF[k]) : is_decimal_digit(OUT_BUF[k]))) return false;
    return true;
}

// The buffer ends with the latest part of a constant, whole, and nothing is held.
bool ends_with_part() {
    if (last_part == 0 ||
        !(OUT_STATE == AFTER_SYMBOL || OUT_STATE == AFTER_WORD || OUT_STATE == NO_BREAK))
        return false;
    std::int64_t opener = last_part_at - line_origin; // its position in OUT_BUF
    switch (last_part) {
        case QUOTED_PART: return line_origin + OUT_PTR == last_part_end;
        case CODE_PART: return opener >= 0 && ends_with_code_number(static_cast<int>(opener) + 1);
        case CONTROL_PART:
            return opener >= 0 && opener + 2 == OUT_PTR && is_latin_letter(OUT_BUF[opener + 1]);
        default: return false;
    }
}

void add_part_mark(std::int64_t at, EIGHT_BITS kind) {
    if (at >= 0 && part_mark_count <= OUT_BUF_SIZE)
        part_marks[part_mark_count++] = {static_cast<int>(at), kind};
}

// The last contribution is the word asm, in any letter case.
bool after_asm_word() {
    int start = BREAK_PTR;
    if (start < OUT_PTR && OUT_BUF[start] == ' ') ++start;
    return OUT_STATE == AFTER_WORD && same_word(&OUT_BUF[start], OUT_PTR - start, "asm");
}

} // namespace

void send_string_part(EIGHT_BITS part, SIXTEEN_BITS v) {
    bool after_part = ends_with_part();
    // A quoted string right after another is the same part: a doubled quote.
    bool same_part = after_part && part == QUOTED_PART && last_part == QUOTED_PART;
    bool joint = after_part && !same_part;
    if (joint) {
        // The first two parts of a constant: the start of the first is marked too.
        if (!last_part_marked && last_part_at_break)
            add_part_mark(last_part_at - line_origin, CONSTANT_START);
        add_part_mark(OUT_PTR, PART_JOINT);
    }
    bool at_break = OUT_STATE == AFTER_SYMBOL || OUT_STATE == AFTER_WORD;
    int length = 1;
    if (part == QUOTED_PART) {
        length = v;
        SEND_OUT(CONTRIB_STRING, v);
    } else {
        SEND_OUT(CONTRIB_CHAR, part == CODE_PART ? '#' : '^');
    }
    last_part_end = line_origin + OUT_PTR;
    last_part_joined = same_part;
    if (same_part) return;
    last_part = part;
    last_part_at = last_part_end - length;
    last_part_marked = joint;
    last_part_at_break = at_break;
}

void send_dollar() {
    if (OUT_STATE == AFTER_SYMBOL && OUT_PTR > 0 && OUT_BUF[OUT_PTR - 1] == '{') {
        directive_from = BREAK_PTR < OUT_PTR ? BREAK_PTR : OUT_PTR - 1;
        OUT_STATE = NO_BREAK; // never between "{" and "$"
    }
    SEND_OUT(CONTRIB_CHAR, '$');
    OUT_STATE = NO_BREAK; // hexadecimal, binary and octal constants of Pascal: $FF, %101, &17
}

void send_asm_char(ASCII_CODE c) {
    // Assembler text begins: its first statement starts after the word asm, or else
    // after the last ";" or "}" of the line, or with the line.
    if (asm_from == NONE) asm_from = after_asm_word() ? OUT_PTR : SEMI_PTR;
    SEND_OUT(CONTRIB_CHAR, c);
    if (c == ';') asm_from = OUT_PTR;
}

namespace {

// Where the line may end instead of inside the run that begins at `from`: after all
// of the buffer when it fits (a forced line end), else at `from` when what follows
// fits into one line. NONE: nowhere.
int break_before_run(int from) {
    if (OUT_PTR <= LINE_LENGTH) return OUT_PTR;
    int rest = OUT_PTR - from - (OUT_BUF[from] == ' ' ? 1 : 0);
    return from > 0 && rest <= LINE_LENGTH ? from : NONE;
}

// An assembler statement is never broken; one that alone does not fit into a line is
// reported and broken where it would have been.
int asm_break(int p) {
    int q = break_before_run(asm_from);
    if (q != NONE) return q;
    diagnostics::report("! Команда ассемблера не помещается в строку");
    asm_from = NONE;
    return p;
}

// A compiler directive is never broken, unless it alone does not fit into a line.
int directive_break(int p) {
    int q = break_before_run(directive_from);
    if (q != NONE) return q;
    directive_from = NONE;
    return p;
}

// A break at a joint of a constant takes a "+"; where the "+" would pass the 72nd
// column, the line ends at the mark before instead.
int string_break(int p, bool& plus) {
    int i = part_mark_count - 1;
    while (i >= 0 && part_marks[i].at > p) --i;
    if (i < 0 || part_marks[i].at != p || part_marks[i].kind != PART_JOINT) return p;
    if (p < LINE_LENGTH) {
        plus = true;
        return p;
    }
    if (i > 0 && part_marks[i - 1].at > 0) {
        plus = part_marks[i - 1].kind == PART_JOINT;
        return part_marks[i - 1].at;
    }
    // A part fills the line by itself: a quoted string of 72 characters. One sent
    // whole has been reported already; one that goes on after a doubled quote is
    // reported here.
    if (last_part == QUOTED_PART && last_part_joined)
        diagnostics::report("! Строка слишком длинная");
    return p;
}

// The break point p moved where the rules of assembler text, compiler directives and
// string constants allow a break; `plus` when the line must end with "+".
int mended_break(int p, bool& plus) {
    if (asm_from != NONE && asm_from < p) return asm_break(p);
    if (directive_from != NONE && directive_from < p) return directive_break(p);
    if (part_mark_count > 0) return string_break(p, plus);
    return p;
}

// The latest mark of a constant at which a line of at most 72 characters can end, or
// nullptr.
const PartMark* latest_fitting_mark() {
    for (int i = part_mark_count - 1; i >= 0; --i) {
        const PartMark& m = part_marks[i];
        if (m.at > 0 && m.at + (m.kind == PART_JOINT ? 1 : 0) <= LINE_LENGTH) return &m;
    }
    return nullptr;
}

// Positions move to the front with the text after a written line of `cut` codes.
void shift_break_rules(int cut) {
    int k = 0;
    for (int i = 0; i < part_mark_count; ++i)
        if (part_marks[i].at > cut) part_marks[k++] = {part_marks[i].at - cut, part_marks[i].kind};
    part_mark_count = k;
    if (asm_from != NONE) asm_from = asm_from > cut ? asm_from - cut : 0;
    if (directive_from != NONE) directive_from = directive_from > cut ? directive_from - cut : 0;
}

// What lay beyond the 72 codes kept of a line that was cut is gone.
void forget_beyond_line() {
    while (part_mark_count > 0 && part_marks[part_mark_count - 1].at >= OUT_PTR) --part_mark_count;
    if (asm_from > OUT_PTR) asm_from = NONE;
    if (directive_from > OUT_PTR) directive_from = NONE;
}

// Writes OUT_BUF[0..p-1] (and "+") as a line, and moves the rest to the front; b is
// the break point to keep its place in the rest. Returns how many codes were taken.
[[gnu::always_inline]] inline int write_and_keep_rest(int p, bool plus, int b) {
    write_line(p, plus);
    if (positions::SINK) [[unlikely]]
        origins::line_written(input::LINE, p, OUT_PTR, OUT_BUF);
    // A Pascal file that no longer takes what is written ends the run at once,
    // rather than after expanding the rest of the program for nothing; the ending
    // sequence reports the file as it closes it.
    if (PASCAL_FILE.failed()) diagnostics::JUMP_OUT();
    ++input::LINE;
    if (input::LINE % 100 == 0) {
        diagnostics::print(".");
        if (input::LINE % 500 == 0) diagnostics::print_int(input::LINE);
    }
    int cut = p;
    if (cut < OUT_PTR) {
        if (OUT_BUF[cut] == ' ') ++cut;
        std::memmove(OUT_BUF, &OUT_BUF[cut], static_cast<std::size_t>(OUT_PTR - cut));
    }
    if (b < cut) b = cut;
    OUT_PTR -= cut;
    BREAK_PTR = b - cut;
    SEMI_PTR = 0;
    line_origin += cut;
    return cut;
}

void cut_line() {
    diagnostics::report("! Длинная строка будет обрезана");
    OUT_PTR = LINE_LENGTH;
    if (positions::SINK) [[unlikely]]
        origins::line_cut(OUT_PTR);
    last_part = 0; // what follows is no part of a constant that was cut
}

// The line holds a part of a constant, a directive or assembler text.
bool break_rules_watch() {
    return part_mark_count > 0 || asm_from != NONE || directive_from != NONE;
}

// FLUSH_BUFFER for a line that the rules of constants, directives and assembler text
// watch, from the break point chosen as usual; b is the break point before that choice.
[[gnu::noinline]] void flush_under_break_rules(int b) {
    bool plus = false;
    if (BREAK_PTR > 0 && BREAK_PTR < OUT_PTR) {
        BREAK_PTR = mended_break(BREAK_PTR, plus);
    } else if (BREAK_PTR == 0 && OUT_PTR > LINE_LENGTH) {
        // Rather than an empty line, a constant breaks at a joint of its parts.
        if (const PartMark* m = latest_fitting_mark()) {
            BREAK_PTR = m->at;
            plus = m->kind == PART_JOINT;
        }
    }
    shift_break_rules(write_and_keep_rest(BREAK_PTR, plus, b));
    // No break point is left within the line: a constant still breaks at a joint of
    // its parts; anything else is cut.
    while (OUT_PTR > LINE_LENGTH) {
        const PartMark* m = latest_fitting_mark();
        if (m == nullptr) {
            cut_line();
            forget_beyond_line();
            break;
        }
        shift_break_rules(write_and_keep_rest(m->at, m->kind == PART_JOINT, BREAK_PTR));
    }
}

} // namespace

void FLUSH_BUFFER() {
    int b = BREAK_PTR;
    if (SEMI_PTR != 0 && OUT_PTR - SEMI_PTR <= LINE_LENGTH) BREAK_PTR = SEMI_PTR;
    if (break_rules_watch()) {
        flush_under_break_rules(b);
        return;
    }
    write_and_keep_rest(BREAK_PTR, false, b);
    if (OUT_PTR > LINE_LENGTH) cut_line();
}

} // namespace output
