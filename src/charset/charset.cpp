// Character code tables, code page conversion of names, CP866 against UTF-8, and
// transliteration, derived from the letter table; the transliteration state of a run.
#include "charset/charset.h"

namespace charset {

SIXTEEN_BITS CYR_SIGN = 0;
bool FCYR_SIGN = false;

namespace {

constexpr std::array<SIXTEEN_BITS, 256> make_translit() {
    std::array<SIXTEEN_BITS, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<SIXTEEN_BITS>(i);
    for (const Letter& l : LETTERS) {
        unsigned first = static_cast<unsigned char>(l.latin[0]);
        unsigned second = l.latin[1] ? static_cast<unsigned char>(l.latin[1]) : 0;
        t[l.cp866] = static_cast<SIXTEEN_BITS>(first + 256 * second);
    }
    return t;
}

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
    for (char& c : name) c = static_cast<char>(CP866_TO_WIN[static_cast<unsigned char>(c)]);
}

std::string TRANSDOS(const std::string& name) {
    std::string copy = name;
    for (char& c : copy) c = static_cast<char>(WIN_TO_CP866[static_cast<unsigned char>(c)]);
    return copy;
}

// ---------------------------------------------------------------- CP866 and UTF-8

namespace {

// The Unicode characters of the CP866 bytes 128..255; the bytes below are ASCII.
// clang-format off
constexpr std::array<char16_t, 128> CP866_UPPER = {
//  x0      x1      x2      x3      x4      x5      x6      x7      x8      x9      xA      xB      xC      xD      xE      xF
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 8x А..П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 9x Р..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // Ax а..п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // Bx shades, frames
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // Cx frames
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // Dx frames, blocks
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // Ex р..я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // Fx Ё ё, signs
};
// clang-format on

// The UTF-8 form of one byte: its length and up to three bytes.
struct Utf8Form {
    char bytes[3];
    unsigned char length;
};

constexpr std::array<Utf8Form, 256> make_utf8_forms() {
    std::array<Utf8Form, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned code = b < 128 ? b : CP866_UPPER[b - 128];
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
    const Utf8Form& f = UTF8_FORMS[byte];
    return {f.bytes, f.length};
}

unsigned char cp866_page_of(char32_t code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    for (unsigned k = 0; k < CP866_UPPER.size(); ++k)
        if (CP866_UPPER[k] == code) return static_cast<unsigned char>(128 + k);
    return '?';
}

char32_t next_utf8(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(pos++);
    if (first < 0x80) return first;
    std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                         : first >= 0xE0 && first <= 0xEF ? 3
                         : first >= 0xF0 && first <= 0xF4 ? 4
                                                          : 0;
    if (length == 0) return UTF8_INVALID;
    char32_t code = first & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k, ++pos) {
        if (pos == text.size()) return UTF8_INCOMPLETE;
        unsigned char next = byte(pos);
        bool fits = k == 1 ? second_byte_fits(first, next) : (next & 0xC0) == 0x80;
        if (!fits) return UTF8_INVALID;
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// ---------------------------------------------------------------- transliteration

SIXTEEN_BITS transliteration(EIGHT_BITS a) { return TRANSLIT_TABLE[a]; }

void TRANSLIT(EIGHT_BITS a) { CYR_SIGN = TRANSLIT_TABLE[a]; }

} // namespace charset
