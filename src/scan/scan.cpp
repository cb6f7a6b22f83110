// Phase one: control codes, the lexical scanner (GET_NEXT, SKIP_AHEAD,
// SKIP_COMMENT), numeric definitions, replacement texts and the module scanner.
#include "scan/scan.h"

#include <array>
#include <cstring>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "input/input.h"

namespace scan {

using charset::BLANK;
using charset::FCYR_SIGN;
using input::BUFFER;
using input::LIMIT;
using input::LOC;
using memory::MOD_TEXT;

// BUFFER[ID_FIRST..ID_LOC-1] holds the last identifier or string. ID_LOC stays unchanged after a
// one-character identifier, so the pair counts only when IDENTIFIER_CODE was returned, and only
// until another line is loaded.
int ID_FIRST = 0, ID_LOC = 0;
// Doubled quotes or "@" signs met in the last string; each such pair counts once.
int DOUBLE_CHARS = 0;
NAME_POINTER CUR_MODULE = 0;
// Set by the hexadecimal prefix. While it is on, GET_NEXT returns A to F as single digits instead
// of starting an identifier; the first other character turns it off.
bool SCANNING_HEX = false;
// Turned on by the word "asm" or by "@e" and off by "end"; ASM_ALL instead covers a whole Pascal
// part and ignores both words.
bool ASM_MODE = false;
bool ASM_ALL = false;
// The token GET_NEXT returned last; it decides whether a blank in asm text is significant.
EIGHT_BITS OLD_C = BLANK;
int MODULE_COUNT = 0;
ModuleNameWatch MODULE_NAME_WATCH;
// One token of look-ahead between the scanning routines. FCYR_SIGN has to be read with it: when
// that is set, the value is a literal character and may coincide with a control code.
EIGHT_BITS NEXT_CONTROL = 0;
TEXT_POINTER CUR_REPL_TEXT = 0;
bool INSERT_NUMBER = false, GINSERT_NUMBER = true;

namespace {
// The name of a definition, kept when it is scanned: the line may change before
// the sign that decides its kind has been read.
ASCII_CODE defined_name[input::BUF_SIZE];
int defined_length = 0;
} // namespace

// Prepares for a fresh run. FCYR_SIGN is left alone because GET_NEXT, SKIP_AHEAD and SCAN_MODULE
// each clear it on entry.
void reset() {
    ID_FIRST = ID_LOC = DOUBLE_CHARS = 0;
    CUR_MODULE = 0;
    SCANNING_HEX = false;
    ASM_MODE = false;
    ASM_ALL = false;
    GINSERT_NUMBER = true;
    INSERT_NUMBER = false;
    OLD_C = BLANK;
    MODULE_COUNT = 0;
    NEXT_CONTROL = 0;
    CUR_REPL_TEXT = 0;
    defined_length = 0;
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Upper case only: a lower-case "f" ends a hexadecimal number.
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Letters, digits, "_" and every code of 128 or more continue an identifier; one
// look-up per character in the scanner's busiest loop.
constexpr std::array<bool, 256> ID_CHARS = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c >= 128;
    return t;
}();
bool is_id_char(ASCII_CODE c) { return ID_CHARS[c]; }
bool in_asm() { return ASM_MODE || ASM_ALL; }

// The characters that may follow a digit without a join being inserted.
bool may_follow_digit(int c) {
    constexpr std::string_view followers = " ()*+,-./:;<=>@[\\]^{}";
    // The test against 128 comes before the cast to char, so that high codes are never searched
    // for as negative values.
    return is_digit(c) || (c < 128 && followers.find(static_cast<char>(c)) != followers.npos);
}

// Fetches the next line when the current one is used up; false at the end of input.
bool line_at_hand() {
    // LOC equal to LIMIT still counts as unread, since the closing blank of the line sits there.
    if (LOC <= LIMIT) return true;
    input::GET_LINE();
    return !input::INPUT_HAS_ENDED;
}

bool same_letters(int first, const char* word) {
    // Setting bit 0x20 folds upper case to lower: 'A' is 0x41 and becomes 0x61. The word must
    // therefore be given in lower case.
    for (int k = 0; k < 3; ++k)
        if ((BUFFER[first + k] | 0x20) != word[k]) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- control codes

EIGHT_BITS CONTROL_CODE(ASCII_CODE c) {
    // Decoding is not a pure look-up: "*" prints progress and "e" switches ASM_MODE on, so
    // decoding the same code twice repeats the effect.
    switch (c) {
        case ' ': return MODULE_START_CODE;
        case '*':
            diagnostics::print("*");
            // One is added because SCAN_MODULE raises MODULE_COUNT only when it enters the module.
            diagnostics::print_int(MODULE_COUNT + 1);
            return MODULE_START_CODE;
        case 'd':
        case 'D': return MACRO_DEFINITION_CODE;
        case 'e':
        case 'E': ASM_MODE = true; return MACRO_DEFINITION_CODE;
        case 'f':
        case 'F': return SKIPPED_DEFINITION_CODE;
        case 'p':
        case 'P': return PROGRAM_PART_CODE;
        case 'a':
        case 'A': return ASM_PROGRAM_PART_CODE;
        case '<': return MODULE_REF_CODE;
        case '(': return ASM_MODULE_REF_CODE;
        case 't':
        case 'T':
        case '^':
        case '.':
        case ':': return SKIPPED_TEXT_CODE;
        case '=': return LITERAL_STRING_CODE;
        case '\\': return LINE_BREAK_CODE;
        case '{': return COMMENT_OPEN_CODE;
        case '}': return COMMENT_CLOSE_CODE;
        case '\'': return OCTAL_PREFIX_CODE;
        case '"': return HEX_PREFIX_CODE;
        case '$': return CHECK_SUM_CODE;
        case '&': return GLUE_CODE;
        case '@': return AT_SIGN_CODE;
        default: return NULL_CODE;
    }
}

// ---------------------------------------------------------------- skipping

EIGHT_BITS SKIP_AHEAD() {
    // Cleared so that the code returned here is not mistaken for a literal character by whoever
    // tests NEXT_CONTROL next.
    FCYR_SIGN = false;
    for (;;) {
        // The end of input looks like the start of a module, which lets the loops that wait for a
        // major code stop.
        if (!line_at_hand()) return MODULE_START_CODE;
        // The line ends with a blank at LIMIT; an "@" there would be followed by nothing.
        const void* at = std::memchr(&BUFFER[LOC], '@', static_cast<std::size_t>(LIMIT + 1 - LOC));
        if (at == nullptr) {
            LOC = LIMIT + 1;
            continue;
        }
        LOC = static_cast<int>(static_cast<const ASCII_CODE*>(at) - BUFFER) + 1;
        ASCII_CODE follower = BUFFER[LOC];
        EIGHT_BITS c = CONTROL_CODE(follower);
        ++LOC;
        if (c != NULL_CODE) return c;
        // Unknown codes are passed over, but "@>" is handed back as NULL_CODE so that
        // skip_control_text can see where its text ends.
        if (follower == '>') return NULL_CODE;
    }
}

// The opening brace has already been consumed, so depth counts only the nested ones. In "{a{b}c}"
// the inner brace raises depth to 1, the first "}" brings it back to 0 and the second one returns.
void SKIP_COMMENT() {
    long depth = 0; // counts on past 255
    for (;;) {
        if (!line_at_hand()) {
            diagnostics::report("! Входной файл закончился посреди комментария");
            return;
        }
        ASCII_CODE c = BUFFER[LOC++];
        if (c == '@') {
            ASCII_CODE d = BUFFER[LOC];
            if (d == ' ' || d == '*' || d == 'z' || d == 'Z') {
                diagnostics::report("! Раздел закончился в середине комментария");
                // Back onto the "@", so that the next GET_NEXT reads the code that interrupted the
                // comment.
                --LOC;
                return;
            }
            // The character after "@" is passed over too, so "@}" does not close the comment.
            ++LOC;
        } else if (c == '\\') {
            // An escaped brace such as "\}" is not counted. An "@" is left unread, because it may
            // begin a module and must go through the branch above.
            if (BUFFER[LOC] != '@') ++LOC;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) return;
            --depth;
        }
    }
}

// ---------------------------------------------------------------- module names

namespace {

// k is the index of the last character stored, and names start at MOD_TEXT[1]. Runs of blanks
// shrink to one. Once k reaches LONGEST_NAME - 1 it stays there, and further characters overwrite
// that last slot.
void store_name_char(int& k, ASCII_CODE d) {
    if (d == BLANK && MOD_TEXT[k] == BLANK) return;
    if (k < memory::LONGEST_NAME - 1) ++k;
    MOD_TEXT[k] = d;
}

bool line_has_asm_prefix() { return LIMIT >= 2 && BUFFER[0] == '@' && BUFFER[1] == '\\'; }

// Reads a module name after "@<" or "@(" and looks it up into CUR_MODULE.
void read_module_name() {
    // Line and position are noted before anything is read, as the name may run on to later lines;
    // LOC - 2 is the "@" that opens it.
    ModuleNameRead read{input::LINE, input::CHANGING, LOC - 2, false, 0, 0};
    int k = 0;
    for (;;) {
        if (LOC > LIMIT) {
            input::GET_LINE();
            if (input::INPUT_HAS_ENDED) {
                diagnostics::report("! Входной файл закончился на имени кусочка");
                break;
            }
            // In asm text a continuation line may open with "@\"; those two characters are not
            // part of the name.
            if (in_asm() && line_has_asm_prefix()) LOC = 2;
        }
        ASCII_CODE d = BUFFER[LOC];
        if (d == '@') {
            ASCII_CODE e = BUFFER[LOC + 1];
            if (e == '>') {
                LOC += 2;
                break;
            }
            // LOC stays on the "@", so the module start is still there to be scanned next. The
            // name read so far is looked up all the same.
            if (e == ' ' || e == '*') {
                diagnostics::report("! Имя кусочка не закончилось");
                break;
            }
            // Any other "@" is kept along with the character after it, so "@@" stays doubled in
            // the stored name.
            store_name_char(k, '@');
            ++LOC;
            d = BUFFER[LOC];
        }
        ++LOC;
        store_name_char(k, d);
    }
    // store_name_char stops k at LONGEST_NAME - 1, so this also catches each name that lost
    // characters.
    if (k >= memory::LONGEST_NAME - 2) {
        diagnostics::print_nl("! Имя кусочка слишком длинное: ");
        for (int j = 1; j <= 25; ++j) diagnostics::print_code(MOD_TEXT[j]);
        diagnostics::print("...");
        diagnostics::raise_to_warning();
    }
    // One step back is enough, because runs of blanks were already reduced to a single one.
    if (k > 0 && MOD_TEXT[k] == BLANK) --k;
    // "Read..." has k = 7 and is looked up as the 4-character prefix "Read". A bare "..." has k =
    // 3 and is treated as a full name.
    bool abbreviated =
        k > 3 && MOD_TEXT[k] == '.' && MOD_TEXT[k - 1] == '.' && MOD_TEXT[k - 2] == '.';
    CUR_MODULE = abbreviated ? memory::PREFIX_LOOKUP(static_cast<SIXTEEN_BITS>(k - 3))
                             : memory::MOD_LOOKUP(static_cast<SIXTEEN_BITS>(k));
    // Told only after the look-up, so that the record carries the entry found and the length
    // without the dots.
    if (MODULE_NAME_WATCH.told) {
        read.abbreviated = abbreviated;
        read.length = static_cast<SIXTEEN_BITS>(abbreviated ? k - 3 : k);
        read.name = CUR_MODULE;
        MODULE_NAME_WATCH.told(MODULE_NAME_WATCH.context, read);
    }
}

// ---------------------------------------------------------------- tokens

EIGHT_BITS scan_identifier(ASCII_CODE c) {
    if ((c == 'e' || c == 'E') && LOC >= 2 && is_digit(BUFFER[LOC - 2])) return 'E';
    ID_FIRST = LOC - 1;
    while (is_id_char(BUFFER[LOC])) ++LOC;
    int length = LOC - ID_FIRST;
    EIGHT_BITS result = c;
    // An identifier of one character is its own token and gets no table entry. A code of 128 or
    // more is flagged as literal, since its value alone could be taken for a control code.
    if (length >= 2) {
        ID_LOC = LOC;
        result = IDENTIFIER_CODE;
    } else if (c >= 128) {
        FCYR_SIGN = true;
    }
    // Inside ASM_ALL the words change nothing, so an "end" there cannot close the asm part.
    if (!ASM_ALL && length == 3) {
        if (same_letters(ID_FIRST, "asm"))
            ASM_MODE = true;
        else if (ASM_MODE && same_letters(ID_FIRST, "end"))
            ASM_MODE = false;
    }
    return result;
}

// The range keeps the opening quote and drops the closing one. With "ab" opening at position 10,
// ID_FIRST is 10 and ID_LOC is 13, covering the quote, a and b. scan_definition relies on that
// leading quote to tell strings from identifiers.
EIGHT_BITS scan_string() {
    DOUBLE_CHARS = 0;
    ID_FIRST = LOC - 1;
    for (;;) {
        ASCII_CODE c = BUFFER[LOC++];
        if (c == '"' || c == '@') {
            if (BUFFER[LOC] == c) {
                ++LOC;
                ++DOUBLE_CHARS;
                continue;
            }
            if (c == '"') break;
            diagnostics::report("! Знак @ должен удваиваться");
            continue;
        }
        // The line is used up without a closing quote; ID_LOC then becomes LIMIT, which leaves the
        // final blank out of the string.
        if (LOC > LIMIT) {
            diagnostics::report("! Строковая константа не закончилась");
            break;
        }
    }
    ID_LOC = LOC - 1;
    return IDENTIFIER_CODE;
}

// Skips a control text up to its "@>"; reports a control code inside it.
void skip_control_text() {
    EIGHT_BITS c;
    do c = SKIP_AHEAD();
    while (c == AT_SIGN_CODE);
    // SKIP_AHEAD has just stepped past the character after "@", so BUFFER[LOC - 1] shows whether
    // it stopped at "@>" or at some other code.
    if (input::INPUT_HAS_ENDED || BUFFER[LOC - 1] != '>')
        diagnostics::report("! В управляющем тексте использовать @ нельзя");
}

// The second character of a two-character symbol, consumed only when it matches.
bool followed_by(ASCII_CODE second) {
    if (LOC <= LIMIT && BUFFER[LOC] == second) {
        ++LOC;
        return true;
    }
    return false;
}

// One token, or NULL_CODE to go on scanning.
EIGHT_BITS scan_token(ASCII_CODE c) {
    if (is_letter(c) || c == '_' || c >= 128) return scan_identifier(c);
    switch (c) {
        case '"': return scan_string();
        case '@': {
            EIGHT_BITS code = CONTROL_CODE(BUFFER[LOC]);
            // LOC moves past the code before the dispatch; skip_control_text and read_module_name
            // both start from the text that follows it.
            ++LOC;
            switch (code) {
                case NULL_CODE: return NULL_CODE;
                case HEX_PREFIX_CODE: SCANNING_HEX = true; return code;
                case SKIPPED_TEXT_CODE: skip_control_text(); return NULL_CODE;
                case MODULE_REF_CODE:
                case ASM_MODULE_REF_CODE: read_module_name(); return code;
                default: return code;
            }
        }
        // ".)" and "(." are alternative spellings of the square brackets and come out as the
        // brackets themselves.
        case '.':
            if (followed_by('.')) return RANGE_CODE;
            if (followed_by(')')) return ']';
            return '.';
        case ':': return followed_by('=') ? ASSIGN_CODE : c;
        case '=': return followed_by('=') ? DOUBLE_EQUAL_CODE : c;
        case '>': return followed_by('=') ? GREATER_EQUAL_CODE : c;
        case '<':
            if (followed_by('=')) return LESS_EQUAL_CODE;
            if (followed_by('>')) return UNEQUAL_CODE;
            return c;
        case '(':
            if (followed_by('*')) return COMMENT_OPEN_CODE;
            if (followed_by('.')) return '[';
            return c;
        case '*': return followed_by(')') ? COMMENT_CLOSE_CODE : c;
        case ' ':
            // Outside asm blanks only separate tokens. Inside it one is kept, unless a blank or a
            // digit came just before, so "mov  ax" yields the word, a single blank and the next
            // word.
            if (!in_asm() || OLD_C == BLANK || is_digit(OLD_C)) return NULL_CODE;
            FCYR_SIGN = true;
            return BLANK;
        case '{': SKIP_COMMENT(); return NULL_CODE;
        case '/':
            if (LOC <= LIMIT && BUFFER[LOC] == '/') {
                LOC = LIMIT + 1;
                return NULL_CODE;
            }
            return c;
        case '}': diagnostics::report("! Лишняя }"); return NULL_CODE;
        case ';':
            // In asm text the semicolon becomes a literal character, which SCAN_REPL stores behind
            // LITERAL_CHAR_PREFIX.
            if (in_asm()) FCYR_SIGN = true;
            return c;
        default: return c;
    }
}

} // namespace

// Loops until there is something to return, as comments, skipped blanks and unknown codes yield
// nothing. Each exit records the token in OLD_C, which the blank rule in scan_token depends on.
EIGHT_BITS GET_NEXT() {
    FCYR_SIGN = false;
    for (;;) {
        if (!line_at_hand()) return OLD_C = MODULE_START_CODE;
        ASCII_CODE c = BUFFER[LOC++];
        if (SCANNING_HEX) {
            if (is_hex_digit(c)) return OLD_C = c;
            // The character that ends the number is not lost: it goes on through ordinary scanning
            // below.
            SCANNING_HEX = false;
        }
        // The digit is returned now and its own cell in BUFFER is overwritten with GLUE_CODE, to
        // be read on the next call. "1a" thus gives "1", then GLUE_CODE, then "a". The line in
        // BUFFER is changed by this.
        if (is_digit(c) && LOC <= LIMIT && !may_follow_digit(BUFFER[LOC])) {
            --LOC;
            BUFFER[LOC] = GLUE_CODE;
            return OLD_C = c;
        }
        EIGHT_BITS t = scan_token(c);
        // A literal character is a token even where its value is 0.
        if (t != NULL_CODE || FCYR_SIGN) return OLD_C = t;
    }
}

// ---------------------------------------------------------------- numeric definitions

namespace {

// Sums wrap as 32-bit signed values.
std::int32_t wrap(std::int64_t v) {
    // Going through the unsigned type keeps the low 32 bits: 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Expects a digit or an upper-case A to F: 'F' gives 70 - 65 + 10 = 15.
int digit_value(EIGHT_BITS c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Reads the digits of one number of the given base, starting with NEXT_CONTROL.
std::int32_t scan_number(int base) {
    // Octal 25 builds up as 0 * 8 + 2 = 2, then 2 * 8 + 5 = 21. The first token that is not a
    // digit of the base stays in NEXT_CONTROL for the caller.
    std::int32_t value = 0;
    for (;;) {
        EIGHT_BITS c = NEXT_CONTROL;
        bool digit = base == 16 ? is_hex_digit(c) : (is_digit(c) && digit_value(c) < base);
        if (FCYR_SIGN || !digit) return value;
        value = wrap(std::int64_t{base} * value + digit_value(c));
        NEXT_CONTROL = GET_NEXT();
    }
}

// Drops the rest of an invalid definition, up to the next major control code.
void flush_definition() {
    diagnostics::report("! Негодное числовое определение будет отброшено");
    // Runs at least once, so the offending token itself is dropped; the end of input stops it as a
    // module start.
    do NEXT_CONTROL = SKIP_AHEAD();
    while (NEXT_CONTROL < SKIPPED_DEFINITION_CODE);
    if (NEXT_CONTROL == MODULE_REF_CODE || NEXT_CONTROL == ASM_MODULE_REF_CODE) {
        // SKIP_AHEAD passed only the two opening characters. Backing up lets GET_NEXT read the
        // whole name and set CUR_MODULE.
        LOC -= 2;
        NEXT_CONTROL = GET_NEXT();
    }
}

} // namespace

// Adds up signed terms until a major control code, which is left in NEXT_CONTROL. A minus flips
// the pending sign and each term resets it to plus, so 5-2+4 gives 7 and --4 gives 4.
void SCAN_NUMERIC(NAME_POINTER p) {
    std::int32_t sum = 0;
    int sign = 1;
    NEXT_CONTROL = GET_NEXT();
    for (;;) {
        EIGHT_BITS c = NEXT_CONTROL;
        if (!FCYR_SIGN && is_digit(c)) {
            sum = wrap(sum + std::int64_t{sign} * scan_number(10));
            sign = 1;
            continue;
        }
        if (!FCYR_SIGN && (c == OCTAL_PREFIX_CODE || c == HEX_PREFIX_CODE)) {
            // c still holds the prefix after NEXT_CONTROL moves on to the first digit, and it
            // selects the base below.
            NEXT_CONTROL = GET_NEXT();
            sum = wrap(sum + std::int64_t{sign} * scan_number(c == OCTAL_PREFIX_CODE ? 8 : 16));
            sign = 1;
            continue;
        }
        if (!FCYR_SIGN && c >= SKIPPED_DEFINITION_CODE && c <= MODULE_START_CODE) break;
        bool valid = !FCYR_SIGN;
        if (valid && c == IDENTIFIER_CODE) {
            NAME_POINTER q = memory::ID_LOOKUP(memory::ORDINARY_ILK);
            // Only names that already have a numeric value may appear. EQUIV stores the value
            // raised by 32768, so 32773 there counts as 5.
            if (memory::ILK[q] == memory::NUMERIC_ILK) {
                sum = wrap(sum + std::int64_t{sign} * (memory::EQUIV[q] - 32768));
                sign = 1;
            } else {
                valid = false;
            }
        } else if (valid && c == '-') {
            sign = -sign;
        } else if (valid && c == ';') {
            // Reported, but otherwise ignored: the sum carries on.
            diagnostics::report("! Точка с запятой излишня в числовом определении");
        } else if (valid && c != '+') {
            valid = false;
        }
        if (!valid) {
            flush_definition();
            // An invalid definition still gives the name a value, namely zero.
            sum = 0;
            break;
        }
        NEXT_CONTROL = GET_NEXT();
    }
    // Accepted sums run from -32767 to 32767, so the stored form lies between 1 and 65535 and fits
    // 16 bits; -3 is kept as 32765.
    if (sum >= 32768 || sum <= -32768) {
        diagnostics::print_nl("! Значение слишком велико: ");
        diagnostics::print_int(sum);
        diagnostics::ERROR();
        sum = 0;
    }
    memory::EQUIV[p] = static_cast<SIXTEEN_BITS>(sum + 32768);
    ASM_MODE = false;
}

// ---------------------------------------------------------------- replacement texts

namespace {

void append(EIGHT_BITS b) { memory::append_token_byte(b); }

void append_char(ASCII_CODE c) {
    // In token memory a byte of 128 or more opens a two-byte token, so a character in that range
    // needs the prefix to be read as itself.
    if (c >= 128) append(LITERAL_CHAR_PREFIX);
    append(c);
}

// A quoted string, from the quote GET_NEXT returned to the closing quote (not stored).
void scan_quoted_string() {
    // Starting with the quote stores the opening one on the first pass. The closing one is
    // appended by SCAN_REPL.
    ASCII_CODE c = '\'';
    for (;;) {
        append_char(c);
        if (c == '@') {
            // The "@" was stored just above, so skipping its twin turns "@@" into a single sign.
            if (BUFFER[LOC] == '@')
                ++LOC;
            else
                diagnostics::report("! Вам следует удваивать знаки @ в строках");
        }
        if (LOC == LIMIT) {
            diagnostics::report("! Строка не закончилась");
            // A quote is planted over the final blank, so that an unfinished string ends through
            // the normal path.
            BUFFER[LOC] = '\'';
        }
        c = BUFFER[LOC++];
        if (c == '\'') {
            // A doubled quote stays doubled: one is appended here and the other at the top of the
            // loop.
            if (BUFFER[LOC] != '\'') return;
            ++LOC;
            append('\'');
        }
    }
}

// A literal string after "@=", up to "@>" (the closing 2 is not stored here).
void scan_literal_string() {
    append(LITERAL_STRING_CODE);
    while (LOC <= LIMIT) {
        ASCII_CODE c = BUFFER[LOC];
        if (c == '@') {
            // "@@" is stored as one "@"; any other "@" ends the string.
            if (BUFFER[LOC + 1] != '@') break;
            append('@');
            LOC += 2;
            continue;
        }
        append_char(c);
        ++LOC;
    }
    if (LOC >= LIMIT) {
        diagnostics::report("! Дословная строка не закончилась");
        // Moves past the line, so that the next token comes from a fresh one.
        LOC = LIMIT + 1;
        return;
    }
    if (BUFFER[LOC + 1] != '>')
        diagnostics::report("! Следует удваивать знаки @ в дословных строках");
    // Two characters are passed even when the second is not ">", so scanning resumes beyond the
    // reported spot.
    LOC += 2;
}

// Supplies the missing parentheses so that the stored text is balanced: a balance of 2 appends
// "))".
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
    for (long k = 0; k < balance; ++k) append(')');
}

} // namespace

// Stores one text and leaves the token that ended it in NEXT_CONTROL. With t equal to
// MODULE_REF_CODE the text is the Pascal part of a module and only a module start ends it;
// otherwise it is a macro, which the next definition, program part or module name ends as well.
void SCAN_REPL(EIGHT_BITS t) {
    bool macro = t != MODULE_REF_CODE;
    long balance = 0; // counts on past 255
    EIGHT_BITS a;
    for (;;) {
        a = GET_NEXT();
        if (FCYR_SIGN) {
            // The two bytes below are written directly, so a single test makes sure there is room
            // for both.
            if (memory::TOK_PTR[memory::Z] >= memory::MAX_TOKS - 1)
                diagnostics::CAPACITY_EXCEEDED("памяти лексем");
            memory::TOK_MEM[memory::Z][memory::TOK_PTR[memory::Z]++] = LITERAL_CHAR_PREFIX;
            memory::TOK_MEM[memory::Z][memory::TOK_PTR[memory::Z]++] = a;
            continue;
        }
        bool ends = false;
        switch (a) {
            case '(':
                ++balance;
                append(a);
                break;
            case ')':
                if (balance == 0)
                    diagnostics::report("! Лишняя )");
                else
                    --balance;
                // A surplus parenthesis is reported but still stored, and balance never drops
                // below zero.
                append(a);
                break;
            case '#': append(t == memory::PARAM_MACRO_ILK ? PARAM_MARK : a); break;
            case IDENTIFIER_CODE: {
                NAME_POINTER p = memory::ID_LOOKUP(memory::ORDINARY_ILK);
                // Two bytes, high part first: entry 300 becomes 129 and 44. Module names below
                // start at 168 instead, so the two kinds stay distinct only while identifier
                // entries are below 40 * 256 = 10240.
                append(static_cast<EIGHT_BITS>(128 + p / 256));
                append(static_cast<EIGHT_BITS>(p % 256));
                break;
            }
            case MODULE_REF_CODE:
            case ASM_MODULE_REF_CODE:
                if (macro) {
                    ends = true;
                } else {
                    append(static_cast<EIGHT_BITS>(168 + CUR_MODULE / 256));
                    append(static_cast<EIGHT_BITS>(CUR_MODULE % 256));
                }
                break;
            case '\'':
                scan_quoted_string();
                // a still holds the quote that started the string, so this stores the closing one;
                // the literal string below is closed in the same way.
                append(a);
                break;
            case LITERAL_STRING_CODE:
                scan_literal_string();
                append(a);
                break;
            case SKIPPED_DEFINITION_CODE:
            case MACRO_DEFINITION_CODE:
            case PROGRAM_PART_CODE:
            case ASM_PROGRAM_PART_CODE:
                if (macro) {
                    ends = true;
                } else {
                    diagnostics::print_nl("! @");
                    // GET_NEXT stopped right after the control code, so this is its letter as
                    // typed.
                    diagnostics::print_code(BUFFER[LOC - 1]);
                    diagnostics::print(" отбрасывается в текстах Pascal");
                    diagnostics::ERROR();
                }
                break;
            case MODULE_START_CODE: ends = true; break;
            default: append(a); break;
        }
        if (ends) break;
    }
    NEXT_CONTROL = a;
    // Must come before finish_text, so that the added parentheses belong to this text.
    close_parentheses(balance);
    CUR_REPL_TEXT = memory::finish_text();
    ASM_MODE = false;
}

// Takes the name from defined_name, because ID_FIRST and ID_LOC have moved on by now. EQUIV can be
// filled only after SCAN_REPL has produced the text number.
void DEFINE_MACRO(EIGHT_BITS t) {
    NAME_POINTER p = memory::ID_LOOKUP(defined_name, defined_length, 0, t);
    SCAN_REPL(t);
    memory::EQUIV[p] = CUR_REPL_TEXT;
    memory::TEXT_LINK[CUR_REPL_TEXT] = 0;
}

// ---------------------------------------------------------------- modules

namespace {

// NEXT_CONTROL as a code; a literal character counts as an ordinary character.
int control_value() { return FCYR_SIGN ? 0 : NEXT_CONTROL; }
bool next_is(EIGHT_BITS code) { return !FCYR_SIGN && NEXT_CONTROL == code; }

// Reports the current line and switches ASM_MODE off, so that what follows is not scanned as asm.
void asm_warning(const char* text) {
    diagnostics::print_nl(text);
    diagnostics::print_int(input::LINE);
    diagnostics::print_nl();
    diagnostics::raise_to_warning();
    ASM_MODE = false;
}

// Skips commentary and "@f" definitions up to the next major control code. A module
// name met on the way is read, so that it can open a definition.
void skip_to_major_code() {
    // A literal character counts as 0 and is skipped as well. After a rejected definition the
    // leftover token is passed over here in the same way.
    while (control_value() <= SKIPPED_DEFINITION_CODE) {
        NEXT_CONTROL = SKIP_AHEAD();
        if (NEXT_CONTROL == MODULE_REF_CODE || NEXT_CONTROL == ASM_MODULE_REF_CODE) {
            LOC -= 2;
            NEXT_CONTROL = GET_NEXT();
        }
    }
}

// Must run right after the identifier is returned, before a further GET_NEXT can replace the line
// or the range.
void keep_defined_name() {
    defined_length = ID_LOC - ID_FIRST;
    std::memcpy(defined_name, &BUFFER[ID_FIRST], static_cast<std::size_t>(defined_length));
}

// One definition after "@d" or "@e"; leaves the token after it in NEXT_CONTROL.
void scan_definition() {
    NEXT_CONTROL = GET_NEXT();
    // A one-letter name arrives as the letter itself and a string begins with its quote, so both
    // are turned away here.
    if (!next_is(IDENTIFIER_CODE) || BUFFER[ID_FIRST] == '"') {
        diagnostics::report(
            "! Определение отброшено, должно начинаться с идентификатора длиной > 1");
        return;
    }
    keep_defined_name();
    NEXT_CONTROL = GET_NEXT();
    if (next_is('=')) {
        // The name is entered only now, once "=" has settled that it is numeric.
        SCAN_NUMERIC(memory::ID_LOOKUP(defined_name, defined_length, 0, memory::NUMERIC_ILK));
        return;
    }
    if (next_is(DOUBLE_EQUAL_CODE)) {
        DEFINE_MACRO(memory::SIMPLE_MACRO_ILK);
        return;
    }
    if (next_is('(')) {
        // Only the exact sequence "(#)" followed by an equals sign is accepted; a mismatch at any
        // step falls through to the report at the end.
        NEXT_CONTROL = GET_NEXT();
        if (next_is('#')) {
            NEXT_CONTROL = GET_NEXT();
            if (next_is(')')) {
                NEXT_CONTROL = GET_NEXT();
                if (next_is('=')) {
                    // A single "=" is reported and then treated as "==".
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
    diagnostics::report("! Определение отброшено, т. к. плохо началось");
}

// Texts of one module form a chain ending in MAX_TEXTS. If a named module gets texts 4, 7 and 9,
// EQUIV holds 4, 4 links to 7, 7 to 9 and 9 to MAX_TEXTS. Unnamed texts are joined at
// LAST_UNNAMED, without a walk along the chain.
void attach_text(NAME_POINTER p, TEXT_POINTER text) {
    using memory::TEXT_LINK;
    if (p == 0) {
        TEXT_LINK[memory::LAST_UNNAMED] = text;
        memory::LAST_UNNAMED = text;
    } else if (memory::EQUIV[p] == 0) {
        memory::EQUIV[p] = text;
    } else {
        TEXT_POINTER last = memory::EQUIV[p];
        while (TEXT_LINK[last] < memory::MAX_TEXTS) last = TEXT_LINK[last];
        TEXT_LINK[last] = text;
    }
    TEXT_LINK[text] = memory::MAX_TEXTS;
}

} // namespace

// Handles one module: definitions until another major code appears, then at most one Pascal part.
// Modules are numbered from 1 in the order of the calls.
void SCAN_MODULE() {
    ++MODULE_COUNT;
    ASM_ALL = false;
    if (ASM_MODE) asm_warning("! В предыдущем разделе нет end, закрывающего asm. Строка: ");
    // Neutral values make skip_to_major_code read onward instead of acting on the code that opened
    // this module.
    NEXT_CONTROL = NULL_CODE;
    FCYR_SIGN = false;
    for (;;) {
        if (ASM_MODE) asm_warning("! В определении нет end, закрывающего asm. Строка: ");
        skip_to_major_code();
        if (!next_is(MACRO_DEFINITION_CODE)) break;
        scan_definition();
    }

    // Stays 0 for an unnamed part, which attach_text adds to the unnamed chain.
    NAME_POINTER p = 0;
    switch (control_value()) {
        case PROGRAM_PART_CODE: INSERT_NUMBER = GINSERT_NUMBER; break;
        case ASM_PROGRAM_PART_CODE:
            // Set before the text is scanned, since GET_NEXT treats blanks and semicolons
            // differently in asm; such a part also carries no module number.
            ASM_ALL = true;
            INSERT_NUMBER = false;
            break;
        case MODULE_REF_CODE:
            INSERT_NUMBER = GINSERT_NUMBER;
            p = CUR_MODULE;
            break;
        case ASM_MODULE_REF_CODE:
            ASM_ALL = true;
            INSERT_NUMBER = false;
            p = CUR_MODULE;
            break;
        default: return; // no Pascal part, or the input has ended
    }
    if (next_is(MODULE_REF_CODE) || next_is(ASM_MODULE_REF_CODE)) {
        // Passes over the module name and each "+", so both "=" and "+=" are accepted after it.
        do NEXT_CONTROL = GET_NEXT();
        while (next_is('+'));
        if (!next_is('=') && !next_is(DOUBLE_EQUAL_CODE)) {
            diagnostics::report("! Текст Pascal отброшен, т. к. знак = опущен");
            while (!next_is(MODULE_START_CODE)) NEXT_CONTROL = SKIP_AHEAD();
            return;
        }
    }
    // Stored before SCAN_REPL so that the marker opens the text. Module 5 gives 53248 + 5 = 53253,
    // or 208 * 256 + 5.
    if (INSERT_NUMBER && MODULE_COUNT <= MAX_MODULE_NUMBER)
        memory::STORE_TWO_BYTES(static_cast<SIXTEEN_BITS>(53248 + MODULE_COUNT));
    SCAN_REPL(MODULE_REF_CODE);
    attach_text(p, CUR_REPL_TEXT);
}

} // namespace scan
