// The translator, the last stage of phase two: SEND_THE_OUTPUT takes every token
// from the expansion and turns it into Pascal text for the output buffer:
// identifiers transliterated, constants evaluated, strings and comments written.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "output/internal.h"
#include "output/origins.h"
#include "output/output.h"
#include "positions/positions.h"

namespace output {

using charset::FCYR_SIGN;
using scan::ASSIGN_CODE;
using scan::CHECK_SUM_CODE;
using scan::COMMENT_CLOSE_CODE;
using scan::COMMENT_OPEN_CODE;
using scan::DOUBLE_EQUAL_CODE;
using scan::GLUE_CODE;
using scan::GREATER_EQUAL_CODE;
using scan::HEX_PREFIX_CODE;
using scan::IDENTIFIER_CODE;
using scan::LESS_EQUAL_CODE;
using scan::LINE_BREAK_CODE;
using scan::LITERAL_STRING_CODE;
using scan::MODULE_NUMBER_CODE;
using scan::NUMBER_CODE;
using scan::OCTAL_PREFIX_CODE;
using scan::RANGE_CODE;
using scan::UNEQUAL_CODE;

long BRACE_LEVEL = 0;

void reset() {
    reset_expansion();
    reset_buffer();
    origins::reset();
    BRACE_LEVEL = 0;
}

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
    std::span<const ASCII_CODE> bytes = memory::name_bytes(p);
    int k = spell_identifier(bytes.data(), static_cast<int>(bytes.size()), &OUT_CONTRIB[1]);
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
        t = next_output();
        if (OUT_CONTRIB[k] == 'E' && (is_token(t, '+') || is_token(t, '-'))) {
            add_contrib(k, t);
            t = next_output();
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
        t = next_output();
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
        SIXTEEN_BITS t = next_output();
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
    SIXTEEN_BITS t = next_output();
    if (is_token(t, '.')) {
        OUT_CONTRIB[2] = '.';
        SEND_OUT(CONTRIB_STRING, 2);
        return NONE;
    }
    if (is_digit(t)) return send_fraction(1, t);
    SEND_OUT(CONTRIB_CHAR, '.');
    return t;
}

// Inside a comment of the Pascal file a "}" of a quoted string would close that
// comment: it is written "]", as the closing bracket of a comment inside a comment is.
void keep_comment_whole(int k) {
    for (int j = 2; j <= k; ++j)
        if (OUT_CONTRIB[j] == '}') OUT_CONTRIB[j] = ']';
}

SIXTEEN_BITS send_quoted_string() {
    OUT_CONTRIB[1] = '\'';
    int k = 1;
    SIXTEEN_BITS t;
    do {
        if (k < LINE_LENGTH) ++k;
        t = next_output();
        OUT_CONTRIB[k] = static_cast<ASCII_CODE>(t);
    } while (t != '\'' && STACK_PTR != 0);
    if (k == LINE_LENGTH) diagnostics::report("! Строка слишком длинная");
    if (BRACE_LEVEL > 0) keep_comment_whole(k);
    send_string_part(QUOTED_PART, static_cast<SIXTEEN_BITS>(k));
    t = next_output();
    if (is_token(t, '\'')) OUT_STATE = NO_BREAK;
    return t;
}

void send_literal_string() {
    int k = 0;
    SIXTEEN_BITS t;
    do {
        if (k < LINE_LENGTH) ++k;
        t = next_output();
        if (positions::SINK) [[unlikely]]
            origins::verbatim_char(t, k);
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
// "/", ":" to "@", "[" to "]", the backquote, "{" and "|".
bool is_plain_symbol(SIXTEEN_BITS c) {
    constexpr std::string_view plain = "!\"()*,/:;<=>?@[\\]`{|";
    return c < 128 && plain.find(static_cast<char>(c)) != plain.npos;
}

// A "^"; a letter right after it is a control character such as ^M and follows
// without a break. Returns the token after the "^".
SIXTEEN_BITS send_caret() {
    send_string_part(CONTROL_PART, 1);
    SIXTEEN_BITS t = next_output();
    if (!FCYR_SIGN && ((t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z'))) OUT_STATE = NO_BREAK;
    return t;
}

// Handles one token; returns a token read ahead that still has to be handled, or NONE.
int handle(SIXTEEN_BITS c) {
    if (FCYR_SIGN) {
        if (c >= 128)
            send_transliterated(static_cast<EIGHT_BITS>(c));
        else
            send_asm_char(static_cast<ASCII_CODE>(c));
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
        case '_': // an identifier too: kept apart from the words around it as a letter is
            OUT_CONTRIB[1] = '_';
            SEND_OUT(CONTRIB_WORD, 1);
            return NONE;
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
            send_string_part(CODE_PART, 1);
            OUT_STATE = NO_BREAK;
            return NONE;
        case '^': return send_caret();
        case '$': send_dollar(); return NONE;
        case '%': // binary and octal constants of Pascal: %101, &17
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
    forget_break_rules();
}

void SEND_THE_OUTPUT() {
    const bool traced = positions::SINK != nullptr;
    while (STACK_PTR > 0) {
        // A handler that read one token too far hands it back to be handled in turn.
        int c = next_output();
        while (c != NONE) {
            if (traced) [[unlikely]]
                origins::token_taken(static_cast<SIXTEEN_BITS>(c));
            c = handle(static_cast<SIXTEEN_BITS>(c));
        }
    }
}

void start_phase_two() {
    BRACE_LEVEL = 0;
    start_expansion();
    if (positions::SINK) [[unlikely]]
        origins::start();
    OUT_STATE = AFTER_SYMBOL;
    OUT_PTR = BREAK_PTR = SEMI_PTR = 0;
    OUT_BUF[0] = 0;
    forget_break_rules();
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
