// Byte memory, name table, token memory and text table; identifier lookup with
// the chopped-name conflict check and the string pool; module-name lookup.
#include "memory/memory.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/diagnostics.h"

namespace memory {

using charset::XCHR;

ASCII_CODE BYTE_MEM[2][MAX_BYTES + 1];
SIXTEEN_BITS BYTE_PTR[2];
SIXTEEN_BITS BYTE_START[MAX_NAMES + 1];
SIXTEEN_BITS LINK[MAX_NAMES + 1];
SIXTEEN_BITS ILK[MAX_NAMES + 1];
SIXTEEN_BITS EQUIV[MAX_NAMES + 1];
NAME_POINTER NAME_PTR;
SIXTEEN_BITS HASH[HASH_SIZE + 1];
SIXTEEN_BITS CHOP_HASH[HASH_SIZE + 1];

EIGHT_BITS TOK_MEM[3][MAX_TOKS + 1];
SIXTEEN_BITS TOK_PTR[3];
SIXTEEN_BITS TOK_START[MAX_TEXTS + 1];
SIXTEEN_BITS TEXT_LINK[MAX_TEXTS + 1];
TEXT_POINTER TEXT_PTR;
int Z;
TEXT_POINTER LAST_UNNAMED;

int STRING_PTR;
std::int32_t POOL_CHECK_SUM;
ASCII_CODE CHOPPED_ID[UNAMBIG_LENGTH + 1];
ASCII_CODE MOD_TEXT[LONGEST_NAME + 1];
platform::TextOut POOL;

namespace {

// The one-letter identifiers met so far whose letter is written with two Latin
// letters (е ё ч ю я and their capitals), in the order they were first met. They
// never enter the name table, so a name of the same two letters is checked here.
constexpr int TWO_LETTER_SINGLES = 10;
EIGHT_BITS singles_met[TWO_LETTER_SINGLES];
int singles_count = 0;

} // namespace

void reset() {
    std::memset(BYTE_START, 0, sizeof BYTE_START);
    std::memset(LINK, 0, sizeof LINK);
    std::memset(ILK, 0, sizeof ILK);
    std::memset(EQUIV, 0, sizeof EQUIV);
    BYTE_PTR[0] = BYTE_PTR[1] = 0;
    NAME_PTR = 1;
    STRING_PTR = 256;
    POOL_CHECK_SUM = CHECK_SUM_SEED;
    std::memset(TOK_START, 0, sizeof TOK_START);
    std::memset(TEXT_LINK, 0, sizeof TEXT_LINK);
    TOK_PTR[0] = TOK_PTR[1] = TOK_PTR[2] = 0;
    TEXT_PTR = 1;
    follow_text_ptr();
    std::memset(HASH, 0, sizeof HASH);
    std::memset(CHOP_HASH, 0, sizeof CHOP_HASH);
    LAST_UNNAMED = 0;
    std::memset(CHOPPED_ID, 0, sizeof CHOPPED_ID);
    singles_count = 0;
    std::memset(MOD_TEXT, charset::BLANK, sizeof MOD_TEXT);
}

// ---------------------------------------------------------------- the tables

void STORE_TWO_BYTES(SIXTEEN_BITS x) { store_tokens(first_byte(x), second_byte(x), 2); }

TEXT_POINTER finish_text() {
    if (TEXT_PTR > MAX_TEXTS - 3) diagnostics::CAPACITY_EXCEEDED("памяти текстов");
    TEXT_POINTER t = TEXT_PTR;
    TOK_START[TEXT_PTR + 3] = TOK_PTR[Z];
    ++TEXT_PTR;
    follow_text_ptr();
    return t;
}

void enter_argument() {
    if (NAME_PTR > MAX_NAMES - 2) diagnostics::CAPACITY_EXCEEDED("память имён");
    EQUIV[NAME_PTR] = TEXT_PTR;
    ILK[NAME_PTR] = SIMPLE_MACRO_ILK;
    BYTE_START[NAME_PTR + 2] = BYTE_PTR[NAME_PTR % 2]; // an empty name
    ++NAME_PTR;
    if (TEXT_PTR > MAX_TEXTS - 3) diagnostics::CAPACITY_EXCEEDED("памяти текстов");
    TEXT_LINK[TEXT_PTR] = 0;
    finish_text();
}

void set_macro_text(NAME_POINTER p, TEXT_POINTER text) {
    EQUIV[p] = text;
    TEXT_LINK[text] = 0;
}

void set_numeric_value(NAME_POINTER p, std::int32_t value) { EQUIV[p] = numeric_equiv(value); }

void append_module_text(NAME_POINTER p, TEXT_POINTER text) {
    if (p == 0) {
        TEXT_LINK[LAST_UNNAMED] = text;
        LAST_UNNAMED = text;
    } else if (EQUIV[p] == 0) {
        EQUIV[p] = text;
    } else {
        TEXT_POINTER last = EQUIV[p];
        while (TEXT_LINK[last] < MAX_TEXTS) last = TEXT_LINK[last];
        TEXT_LINK[last] = text;
    }
    TEXT_LINK[text] = MAX_TEXTS;
}

void PRINT_ID(NAME_POINTER p) {
    if (p >= NAME_PTR) {
        diagnostics::print("НЕДОПУСТИМО");
        return;
    }
    for (ASCII_CODE c : name_bytes(p)) diagnostics::print_code(c);
}

namespace {

// Enters the byte string of entry NAME_PTR after the capacity tests; returns the entry.
NAME_POINTER create_entry(const ASCII_CODE* bytes, int length) {
    int w = NAME_PTR % 2;
    int k = BYTE_PTR[w];
    if (k + length > MAX_BYTES) diagnostics::CAPACITY_EXCEEDED("памяти байтов");
    if (NAME_PTR > MAX_NAMES - 2) diagnostics::CAPACITY_EXCEEDED("имён");
    std::memcpy(&BYTE_MEM[w][k], bytes, static_cast<std::size_t>(length));
    BYTE_PTR[w] = static_cast<SIXTEEN_BITS>(k + length);
    BYTE_START[NAME_PTR + 2] = BYTE_PTR[w];
    return NAME_PTR++;
}

// ---------------------------------------------------------------- identifiers

// (2h + c) mod HASH_SIZE for h below HASH_SIZE and c below 256: the sum stays below
// three times HASH_SIZE, so two subtractions do the work of a division.
static_assert(2 * (HASH_SIZE - 1) + 255 < 3 * HASH_SIZE);
int hash_step(int h, int c) {
    h = 2 * h + c;
    if (h >= HASH_SIZE) h -= HASH_SIZE;
    if (h >= HASH_SIZE) h -= HASH_SIZE;
    return h;
}

// Taking the remainder after a run of steps gives the same value as taking it at
// every step; a run of 48 doublings keeps the sum within 64 bits.
int primary_hash(const ASCII_CODE* token, int length) {
    std::uint64_t h = token[0];
    for (int i = 1; i < length;) {
        for (int end = std::min(length, i + 48); i < end; ++i) h = 2 * h + token[i];
        h %= HASH_SIZE;
    }
    return static_cast<int>(h % HASH_SIZE);
}

NAME_POINTER find_entry(const ASCII_CODE* token, int length, int h) {
    for (NAME_POINTER p = HASH[h]; p != 0; p = LINK[p]) {
        std::span<const ASCII_CODE> bytes = name_bytes(p);
        if (bytes.size() == static_cast<std::size_t>(length) &&
            std::memcmp(bytes.data(), token, bytes.size()) == 0)
            return p;
    }
    return 0;
}

ASCII_CODE significant(unsigned letter) {
    return static_cast<ASCII_CODE>(letter >= 97 ? letter - 32 : letter);
}

// Builds CHOPPED_ID from the first 15 letters after transliteration; returns its hash.
int chop(const ASCII_CODE* token, int length) {
    int s = 0, h = 0;
    for (int i = 0; i < length && s < UNAMBIG_LENGTH; ++i) {
        charset::TRANSLIT(token[i]);
        ASCII_CODE first = significant(charset::CYR_SIGN & 0xFF);
        CHOPPED_ID[s++] = first;
        h = hash_step(h, first);
        if (s < UNAMBIG_LENGTH && charset::CYR_SIGN > 255) {
            ASCII_CODE second = significant(charset::CYR_SIGN >> 8);
            CHOPPED_ID[s++] = second;
            h = hash_step(h, second);
        }
    }
    CHOPPED_ID[s] = 0;
    return h;
}

// True when entry q agrees with CHOPPED_ID in its significant letters.
bool agrees_with_chopped(NAME_POINTER q) {
    std::span<const ASCII_CODE> bytes = name_bytes(q);
    std::size_t k = 0, end = bytes.size();
    int s = 0;
    for (; k < end && s < UNAMBIG_LENGTH; ++k) {
        SIXTEEN_BITS v = charset::transliteration(bytes[k]);
        if (significant(v & 0xFF) != CHOPPED_ID[s++]) return false;
        if (v > 255 && s < UNAMBIG_LENGTH && significant(v >> 8) != CHOPPED_ID[s++]) return false;
    }
    // Q ran out of letters first: the new identifier has more that count.
    return !(k == end && CHOPPED_ID[s] != 0);
}

// Reports the first identifier of chopped chain h that agrees with CHOPPED_ID;
// true when there was one.
bool report_conflicts(int h) {
    for (NAME_POINTER q = CHOP_HASH[h]; q != 0; q = EQUIV[q]) {
        if (agrees_with_chopped(q)) {
            diagnostics::print_nl("! Имя не согласовано с ");
            PRINT_ID(q);
            diagnostics::ERROR();
            return true;
        }
    }
    return false;
}

bool single_was_met(EIGHT_BITS c) {
    return std::find(singles_met, singles_met + singles_count, c) != singles_met + singles_count;
}

// After a new identifier agreed with no older one: when its significant letters are
// exactly the two of a one-letter identifier met before, reports the first such letter.
void report_single_conflict() {
    if (singles_count == 0 || CHOPPED_ID[2] != 0) return;
    for (int k = 0; k < singles_count; ++k) {
        SIXTEEN_BITS v = charset::transliteration(singles_met[k]);
        if (significant(v & 0xFF) == CHOPPED_ID[0] && significant(v >> 8) == CHOPPED_ID[1]) {
            diagnostics::print_nl("! Имя не согласовано с ");
            diagnostics::print_code(singles_met[k]);
            diagnostics::ERROR();
            return;
        }
    }
}

void remove_from_chopped_chain(NAME_POINTER p, int h) {
    if (CHOP_HASH[h] == p) {
        CHOP_HASH[h] = EQUIV[p];
        return;
    }
    for (NAME_POINTER q = CHOP_HASH[h]; q != 0; q = EQUIV[q]) {
        if (EQUIV[q] == p) {
            EQUIV[q] = EQUIV[p];
            return;
        }
    }
}

void write_pool_string(const ASCII_CODE* token, int length, int double_chars) {
    int n = length - double_chars - 1;
    if (n > 99) {
        diagnostics::report("! Предварительно обрабатываемая строка слишком длинна");
    }
    ++STRING_PTR;
    POOL.put(XCHR[48 + n / 10]);
    POOL.put(XCHR[48 + n % 10]);
    mix_check_sum(n);
    for (int i = 1; i < length;) {
        ASCII_CODE c = token[i];
        POOL.put(XCHR[c]);
        mix_check_sum(c);
        bool doubled = (c == '"' || c == '@') && i + 1 < length && token[i + 1] == c;
        i += doubled ? 2 : 1;
    }
    POOL.end_line();
}

void enter_string(NAME_POINTER p, const ASCII_CODE* token, int length, int double_chars) {
    ILK[p] = NUMERIC_ILK;
    if (length - double_chars == 2) {
        EQUIV[p] = numeric_equiv(token[1]);
        return;
    }
    EQUIV[p] = numeric_equiv(STRING_PTR);
    write_pool_string(token, length, double_chars);
}

} // namespace

void mix_check_sum(std::int32_t v) {
    std::int64_t sum = std::int64_t{CHECK_SUM_MULTIPLIER} * POOL_CHECK_SUM + v;
    while (sum > CHECK_SUM_PRIME) sum -= CHECK_SUM_PRIME;
    POOL_CHECK_SUM = static_cast<std::int32_t>(sum);
}

void write_check_sum_line() {
    POOL.put('*');
    std::int32_t sum = POOL_CHECK_SUM;
    unsigned char digits[9];
    for (int k = 8; k >= 0; --k) {
        digits[k] = static_cast<unsigned char>(sum % 10);
        sum /= 10;
    }
    for (unsigned char d : digits) POOL.put(XCHR[48 + d]);
    POOL.end_line();
}

NAME_POINTER ID_LOOKUP(const ASCII_CODE* token, int length, int double_chars, EIGHT_BITS t) {
    int h = primary_hash(token, length);
    NAME_POINTER p = find_entry(token, length, h);
    bool is_string = token[0] == '"';
    if (p != 0) {
        if (t == ORDINARY_ILK) return p;
        if (ILK[p] == ORDINARY_ILK) {
            if (t == NUMERIC_ILK) {
                diagnostics::report("! Этот идентификатор уже появлялся");
            }
            remove_from_chopped_chain(p, chop(token, length));
        } else {
            diagnostics::report("! Этот идентификатор определён раньше");
        }
        ILK[p] = t;
        return p;
    }
    p = NAME_PTR;
    LINK[p] = HASH[h];
    HASH[h] = p;
    if (t == ORDINARY_ILK && !is_string) {
        int ch = chop(token, length);
        if (!report_conflicts(ch)) report_single_conflict();
        EQUIV[p] = CHOP_HASH[ch];
        CHOP_HASH[ch] = p;
        create_entry(token, length);
        ILK[p] = ORDINARY_ILK;
        return p;
    }
    create_entry(token, length);
    if (is_string)
        enter_string(p, token, length, double_chars);
    else
        ILK[p] = t;
    return p;
}

void note_one_letter(EIGHT_BITS c) {
    if (charset::transliteration(c) <= 255 || single_was_met(c)) return;
    singles_met[singles_count++] = c;
    report_conflicts(chop(&c, 1));
}

// ---------------------------------------------------------------- module names

namespace {

enum class Outcome { less, equal, greater, prefix, extension };

// Compares MOD_TEXT[1..l] with the name of entry p.
Outcome compare_name(int l, NAME_POINTER p) {
    std::span<const ASCII_CODE> bytes = name_bytes(p);
    int i = 1, j = 0, end = static_cast<int>(bytes.size());
    while (i <= l && j < end && MOD_TEXT[i] == bytes[j]) ++i, ++j;
    if (j == end) return i > l ? Outcome::equal : Outcome::extension;
    if (i > l) return Outcome::prefix;
    return bytes[j] > MOD_TEXT[i] ? Outcome::less : Outcome::greater;
}

} // namespace

NAME_POINTER MOD_LOOKUP(SIXTEEN_BITS l) {
    NAME_POINTER q = 0, p = ILK[0];
    Outcome c = Outcome::greater;
    while (p != 0) {
        c = compare_name(l, p);
        q = p;
        if (c == Outcome::less)
            p = LINK[q];
        else if (c == Outcome::greater)
            p = ILK[q];
        else
            break;
    }
    if (p == 0) {
        int w = NAME_PTR % 2;
        if (BYTE_PTR[w] + l > MAX_BYTES) diagnostics::CAPACITY_EXCEEDED("памяти байтов");
        if (NAME_PTR > MAX_NAMES - 2) diagnostics::CAPACITY_EXCEEDED("имён");
        p = NAME_PTR;
        if (c == Outcome::less)
            LINK[q] = p;
        else
            ILK[q] = p;
        LINK[p] = ILK[p] = EQUIV[p] = 0;
        create_entry(&MOD_TEXT[1], l);
        c = Outcome::equal;
    }
    if (c != Outcome::equal) {
        diagnostics::report("! Несовместимые имена разделов");
        return 0;
    }
    return p;
}

NAME_POINTER PREFIX_LOOKUP(SIXTEEN_BITS l) {
    int count = 0;
    NAME_POINTER r = PREFIX_MATCH(l, count);
    if (count == 0) {
        diagnostics::report("! Нет подходящего имени");
    } else if (count > 1) {
        diagnostics::report("! Неоднозначный префикс");
    }
    return r;
}

NAME_POINTER PREFIX_MATCH(SIXTEEN_BITS l, int& count) {
    NAME_POINTER q = 0, p = ILK[0], r = 0;
    count = 0;
    while (p != 0) {
        Outcome c = compare_name(l, p);
        if (c == Outcome::less) {
            p = LINK[p];
        } else if (c == Outcome::greater || c == Outcome::extension) {
            // A name shorter than the given beginning is no match: "Print totals..."
            // never means Print. Such a name sorts before every name that matches.
            p = ILK[p];
        } else {
            r = p;
            ++count;
            q = ILK[p];
            p = LINK[p];
        }
        if (p == 0) {
            p = q;
            q = 0;
        }
    }
    return r;
}

} // namespace memory
