// The lexical scanner of phase one: control codes, skipping commentary and
// comments (SKIP_AHEAD, SKIP_COMMENT), module names after "@<" and "@(", and the
// tokens of Pascal text (GET_NEXT).
#include <array>
#include <cstring>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "positions/positions.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace scan {

using charset::BLANK;
using charset::FCYR_SIGN;
using input::BUFFER;
using input::LIMIT;
using input::LOC;
using memory::MOD_TEXT;

int ID_FIRST = 0, ID_LOC = 0;
int DOUBLE_CHARS = 0;
NAME_POINTER CUR_MODULE = 0;
bool SCANNING_HEX = false;
// Starting at BLANK makes scan_token drop blanks before the first token even in asm text, since it
// drops a blank whose predecessor was a blank.
EIGHT_BITS OLD_C = BLANK;
ModuleNameWatch MODULE_NAME_WATCH;
PartWatch PART_WATCH;

// Relies on ID_FIRST and ID_LOC as the last scan left them, so call it only after GET_NEXT gave
// IDENTIFIER_CODE: a one-letter identifier moves ID_FIRST but leaves ID_LOC at its old value.
NAME_POINTER ID_LOOKUP(EIGHT_BITS t) {
    return memory::ID_LOOKUP(&BUFFER[ID_FIRST], ID_LOC - ID_FIRST, DOUBLE_CHARS, t);
}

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
    reset_definitions();
}

namespace {

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters that may follow a digit without a join being inserted.
bool may_follow_digit(int c) {
    // Letters, "_" and quotes are not in the list, so "10mod" gets a join after the 0 while "10;"
    // does not.
    constexpr std::string_view followers = " ()*+,-./:;<=>@[\\]^{}";
    return is_digit(c) || (c < 128 && followers.find(static_cast<char>(c)) != followers.npos);
}

// Fetches the next line when the current one is used up; false at the end of input.
bool line_at_hand() {
    // LIMIT itself still belongs to the line, so a line is used up only once LOC reaches LIMIT +
    // 1.
    if (LOC <= LIMIT) return true;
    input::GET_LINE();
    return !input::INPUT_HAS_ENDED;
}

bool same_letters(int first, const char* word) {
    // Setting bit 0x20 folds ASCII capitals onto small letters, so word must be given in small
    // letters. Just three characters are compared; the caller checks the length.
    for (int k = 0; k < 3; ++k)
        if ((BUFFER[first + k] | 0x20) != word[k]) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- control codes

EIGHT_BITS CONTROL_CODE(ASCII_CODE c) {
    // Two cases do more than translate: "*" prints the number of the module about to start, and
    // "e" switches ASM_MODE on. Call it once for each control sequence, or these effects are
    // repeated.
    switch (c) {
        case ' ': return MODULE_START_CODE;
        case '*':
            diagnostics::print("*");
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
    FCYR_SIGN = false;
    for (;;) {
        // The end of input looks like the start of another module, so callers need no separate
        // code for it.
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
        // LOC now stands just past the follower, which is therefore BUFFER[LOC - 1] on return;
        // skip_control_text depends on this.
        ++LOC;
        if (c != NULL_CODE) return c;
        // "@>" has no code of its own but still stops the skipping, as NULL_CODE. Other followers
        // without a code are passed over.
        if (follower == '>') return NULL_CODE;
    }
}

void SKIP_COMMENT() {
    // Counts the braces opened inside the comment; the first "{" is already consumed. In "{a {b}
    // c}" the depth goes 0, 1, 0, and the last "}" finds 0 and returns.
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
                // Steps back onto the "@", so that the next scan meets the control sequence again
                // and can act on it.
                --LOC;
                return;
            }
            // Both characters of the pair are consumed, so "@}" neither closes the comment nor
            // changes the depth.
            ++LOC;
        } else if (c == '\\') {
            // A backslash hides the next character, so "\}" does not close the comment. An "@" is
            // not hidden, because it may begin a new module.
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

// k is the index of the last character stored. Runs of blanks shrink to one, and once k reaches
// LONGEST_NAME - 1 further characters overwrite that last cell instead of running past it.
void store_name_char(int& k, ASCII_CODE d) {
    if (d == BLANK && MOD_TEXT[k] == BLANK) return;
    if (k < memory::LONGEST_NAME - 1) ++k;
    MOD_TEXT[k] = d;
}

bool line_has_asm_prefix() { return LIMIT >= 2 && BUFFER[0] == '@' && BUFFER[1] == '\\'; }

// Reads a module name after "@<" or "@(" and looks it up into CUR_MODULE.
void read_module_name() {
    // Taken before the loop because GET_LINE may move on to later lines; LOC is already past "@<",
    // hence the 2.
    ModuleNameRead read{input::LINE, input::CHANGING, LOC - 2, false, 0, 0};
    int k = 0;
    for (;;) {
        if (LOC > LIMIT) {
            input::GET_LINE();
            if (input::INPUT_HAS_ENDED) {
                diagnostics::report("! Входной файл закончился на имени кусочка");
                break;
            }
            // A continuation line in asm text may open with "@\", which would otherwise be stored
            // as part of the name.
            if (in_asm() && line_has_asm_prefix()) LOC = 2;
        }
        ASCII_CODE d = BUFFER[LOC];
        if (d == '@') {
            ASCII_CODE e = BUFFER[LOC + 1];
            if (e == '>') {
                LOC += 2;
                break;
            }
            // LOC stays on the "@", so the unfinished name ends here and the next token is the
            // start of the new module.
            if (e == ' ' || e == '*') {
                diagnostics::report("! Имя кусочка не закончилось");
                break;
            }
            // An "@" inside a name is stored together with its follower, so "a@@b" keeps both
            // signs in MOD_TEXT.
            store_name_char(k, '@');
            ++LOC;
            d = BUFFER[LOC];
        }
        ++LOC;
        store_name_char(k, d);
    }
    // A name this long is only warned about; the look-up below still runs with the characters that
    // were kept.
    if (k >= memory::LONGEST_NAME - 2) {
        diagnostics::print_nl("! Имя кусочка слишком длинное: ");
        for (int j = 1; j <= 25; ++j) diagnostics::print_code(MOD_TEXT[j]);
        diagnostics::print("...");
        diagnostics::raise_to_warning();
    }
    // One step is enough, since store_name_char never leaves two blanks in a row.
    if (k > 0 && MOD_TEXT[k] == BLANK) --k;
    // With k > 3 a name made of three dots alone is looked up in full. "Init..." has k = 7 and is
    // looked up by its first 4 characters.
    bool abbreviated =
        k > 3 && MOD_TEXT[k] == '.' && MOD_TEXT[k - 1] == '.' && MOD_TEXT[k - 2] == '.';
    CUR_MODULE = abbreviated ? memory::PREFIX_LOOKUP(static_cast<SIXTEEN_BITS>(k - 3))
                             : memory::MOD_LOOKUP(static_cast<SIXTEEN_BITS>(k));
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
    // A single character is returned as itself rather than as IDENTIFIER_CODE, and ID_LOC is not
    // updated for it.
    if (length >= 2) {
        ID_LOC = LOC;
        result = IDENTIFIER_CODE;
    } else if (c >= 128) {
        FCYR_SIGN = true;
    }
    // Only whole three-letter words switch the mode, in either case of letters; the word is still
    // returned as a token. When ASM_ALL is set, "end" must not leave asm mode.
    if (!ASM_ALL && length == 3) {
        if (same_letters(ID_FIRST, "asm"))
            ASM_MODE = true;
        else if (ASM_MODE && same_letters(ID_FIRST, "end"))
            ASM_MODE = false;
    }
    return result;
}

// The range keeps the opening quote and leaves out the closing one. For "a""b" at column 0,
// ID_FIRST is 0, ID_LOC is 5 and DOUBLE_CHARS is 1: five characters, with the doubled quote still
// stored twice.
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
        // Strings do not continue on the next line. The blank at LIMIT has just been read, and
        // ID_LOC = LOC - 1 keeps it out of the string.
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
    // "@@" is allowed inside the text; whatever else SKIP_AHEAD stops at ends it. NULL_CODE alone
    // is not tested: the character before LOC shows whether the stop was "@>".
    do c = SKIP_AHEAD();
    while (c == AT_SIGN_CODE);
    if (input::INPUT_HAS_ENDED || BUFFER[LOC - 1] != '>')
        diagnostics::report("! В управляющем тексте использовать @ нельзя");
}

// The second character of a two-character symbol, consumed only when it matches.
bool followed_by(ASCII_CODE second) {
    // The bound keeps a symbol from being completed by what lies in BUFFER beyond the current
    // line.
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
            ++LOC;
            switch (code) {
                case NULL_CODE: return NULL_CODE;
                // Stays set across calls until GET_NEXT meets a character that is no hexadecimal
                // digit.
                case HEX_PREFIX_CODE: SCANNING_HEX = true; return code;
                case SKIPPED_TEXT_CODE: skip_control_text(); return NULL_CODE;
                case MODULE_REF_CODE:
                case ASM_MODULE_REF_CODE: read_module_name(); return code;
                default: return code;
            }
        }
        case '.':
            // The two-character forms are tried before the plain period; ".)" and "(." become the
            // square brackets, so parsers see one spelling.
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
            // Outside asm text blanks only separate tokens. Inside it a run of blanks after a word
            // gives one BLANK, because OLD_C is then BLANK for the rest of the run; after a digit
            // none is given.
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
            // The token value is the same as in Pascal text; only the flag tells the two apart.
            if (in_asm()) FCYR_SIGN = true;
            return c;
        default: return c;
    }
}

} // namespace

// Loops until scan_token yields something other than skipped text. Each return also stores the
// token in OLD_C, which the rule for blanks in asm text reads on the next call.
EIGHT_BITS GET_NEXT() {
    FCYR_SIGN = false;
    for (;;) {
        if (!line_at_hand()) return OLD_C = MODULE_START_CODE;
        if (positions::MAP) [[unlikely]]
            positions::mark(LOC);
        ASCII_CODE c = BUFFER[LOC++];
        // Tested before the join below and before identifiers: in hexadecimal text "1F" gives 1
        // and F, where otherwise a join would be put between them. The first other character ends
        // the mode and is scanned normally in the same pass.
        if (SCANNING_HEX) {
            if (is_hex_digit(c)) return OLD_C = c;
            SCANNING_HEX = false;
        }
        if (is_digit(c) && LOC <= LIMIT && !may_follow_digit(BUFFER[LOC])) {
            // The digit is returned now and its own cell in BUFFER is overwritten, so the next
            // call reads GLUE_CODE there. For "10mod" the tokens are 1, 0, GLUE_CODE, then the
            // identifier; the line in BUFFER no longer holds the 0.
            --LOC;
            BUFFER[LOC] = GLUE_CODE;
            return OLD_C = c;
        }
        EIGHT_BITS t = scan_token(c);
        // A literal character is a token even where its value is 0.
        if (t != NULL_CODE || FCYR_SIGN) return OLD_C = t;
    }
}

} // namespace scan
