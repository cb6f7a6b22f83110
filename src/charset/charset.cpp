// Character code tables, code page conversion of names, CP866 against UTF-8, and
// transliteration, derived from the letter table; the transliteration state of a run.
#include "charset/charset.h"

namespace charset {

// Holds just the latest result, so a caller must read it before the next TRANSLIT overwrites it.
SIXTEEN_BITS CYR_SIGN = 0;
bool FCYR_SIGN = false;

namespace {

// Starts from the identity, so a code that is no Cyrillic letter transliterates to itself; then
// the letters' entries are overwritten.
constexpr std::array<SIXTEEN_BITS, 256> make_translit() {
    std::array<SIXTEEN_BITS, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<SIXTEEN_BITS>(i);
    for (const Letter& l : LETTERS) {
        unsigned first = static_cast<unsigned char>(l.latin[0]);
        // A one-letter form has its terminating NUL here, which leaves the packed value below 256.
        unsigned second = l.latin[1] ? static_cast<unsigned char>(l.latin[1]) : 0;
        // For code 241, "jo" gives 106 + 256 * 111 = 28522.
        t[l.cp866] = static_cast<SIXTEEN_BITS>(first + 256 * second);
    }
    return t;
}

// Bytes that are no letter in the source page keep their value, so only letters are sure to
// survive a round trip: frame byte 192 stays 192 on the way to Windows-1251 but comes back as 128.
constexpr std::array<unsigned char, 256> make_code_page(bool to_windows) {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (const Letter& l : LETTERS) {
        if (to_windows)
            t[l.cp866] = l.win1251;
        else
            t[l.win1251] = l.cp866;
    }
    return t;
}

constexpr auto TRANSLIT_TABLE = make_translit();
constexpr auto CP866_TO_WIN = make_code_page(true);
constexpr auto WIN_TO_CP866 = make_code_page(false);

static_assert(TRANSLIT_TABLE[241] == 'j' + 256 * 'o');
static_assert(CP866_TO_WIN[176] == 176 && WIN_TO_CP866[CP866_TO_WIN[240]] == 240);
static_assert(cp866_of(U'Ё') == 240 && cp866_of(U'я') == 239 && cp866_of(U'№') == 0);

} // namespace

void reset() {
    CYR_SIGN = 0;
    FCYR_SIGN = false;
}

void TRANSWIN(std::string& name) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    for (char& c : name) c = static_cast<char>(CP866_TO_WIN[static_cast<unsigned char>(c)]);
}

std::string TRANSDOS(const std::string& name) {
    std::string copy = name;
    for (char& c : copy) c = static_cast<char>(WIN_TO_CP866[static_cast<unsigned char>(c)]);
    return copy;
}

// ---------------------------------------------------------------- CP866 and UTF-8

namespace {

// The UTF-8 form of one byte: its length and up to three bytes.
struct Utf8Form {
    // Three bytes suffice because the code page holds 16-bit code points only; there is no
    // terminator, so length must be used.
    char bytes[3];
    unsigned char length;
};

// Byte 128 is U+0410 and becomes D0 90; byte 176 is U+2591 and becomes E2 96 91.
constexpr std::array<Utf8Form, 256> make_utf8_forms() {
    std::array<Utf8Form, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        char32_t code = unicode_of_cp866(static_cast<unsigned char>(b));
        Utf8Form& f = t[b];
        if (code < 0x80) {
            f = {{static_cast<char>(code), 0, 0}, 1};
        } else if (code < 0x800) {
            f = {
                {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F)), 0},
                2};
        } else {
            f = {{static_cast<char>(0xE0 | (code >> 12)),
                  static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (code & 0x3F))},
                 3};
        }
    }
    return t;
}

constexpr auto UTF8_FORMS = make_utf8_forms();

static_assert(UTF8_FORMS['A'].length == 1 && UTF8_FORMS[128].length == 2 &&
              UTF8_FORMS[176].length == 3);

// The range the second byte of a sequence must lie in, given its first byte: this
// rules out overlong forms, surrogates and characters beyond U+10FFFF.
constexpr bool second_byte_fits(unsigned char first, unsigned char second) {
    if (first == 0xE0) return second >= 0xA0 && second <= 0xBF;
    if (first == 0xED) return second >= 0x80 && second <= 0x9F;
    if (first == 0xF0) return second >= 0x90 && second <= 0xBF;
    if (first == 0xF4) return second >= 0x80 && second <= 0x8F;
    return second >= 0x80 && second <= 0xBF;
}

} // namespace

std::string_view utf8_of_cp866(unsigned char byte) {
    // The view points into the static table, so it stays valid after the call.
    const Utf8Form& f = UTF8_FORMS[byte];
    return {f.bytes, f.length};
}

unsigned char cp866_page_of(char32_t code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    // The position found gives the byte: U+2116 is at index 124, hence 252.
    for (unsigned k = 0; k < CP866_UPPER.size(); ++k)
        if (CP866_UPPER[k] == code) return static_cast<unsigned char>(128 + k);
    return '?';
}

char32_t next_utf8(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Read without a bounds check, so pos must be below text.size() on entry.
    unsigned char first = byte(pos++);
    if (first < 0x80) return first;
    // Continuation bytes, C0, C1 and F5 upwards cannot start a character and get length 0.
    std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                         : first >= 0xE0 && first <= 0xEF ? 3
                         : first >= 0xF0 && first <= 0xF4 ? 4
                                                          : 0;
    if (length == 0) return UTF8_INVALID;
    // Strips the length marker: for D0 90, D0 & 1F leaves 10 hex, and the loop makes it 410 hex.
    char32_t code = first & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k, ++pos) {
        if (pos == text.size()) return UTF8_INCOMPLETE;
        unsigned char next = byte(pos);
        bool fits = k == 1 ? second_byte_fits(first, next) : (next & 0xC0) == 0x80;
        // The unfitting byte is not consumed, so after E2 41 the next call reads 41 as "A".
        if (!fits) return UTF8_INVALID;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// ---------------------------------------------------------------- transliteration

SIXTEEN_BITS transliteration(EIGHT_BITS a) { return TRANSLIT_TABLE[a]; }

void TRANSLIT(EIGHT_BITS a) { CYR_SIGN = TRANSLIT_TABLE[a]; }

} // namespace charset
