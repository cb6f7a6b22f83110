// Character handling: the tables between bytes and internal codes, the code page
// conversion of file names typed at the console, CP866 against UTF-8, the
// transliteration of Cyrillic letters in identifiers, and the CP866 form of the
// letters in console messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charset {

using ASCII_CODE = std::uint8_t;
using EIGHT_BITS = std::uint8_t;
using SIXTEEN_BITS = std::uint16_t;

inline constexpr ASCII_CODE BLANK = 32;

// ---------------------------------------------------------------- the letters

// One Cyrillic letter: its CP866 and Windows-1251 codes, its Unicode code point, and
// its Latin form in identifiers.
struct Letter {
    unsigned char cp866;
    unsigned char win1251;
    char16_t unicode;
    const char* latin; // one or two letters
};

// clang-format off
inline constexpr Letter LETTERS[] = {
    // capitals А..П                   capitals Р..Я
    {128, 192, u'А', "A"},  {144, 208, u'Р', "R"},
    {129, 193, u'Б', "B"},  {145, 209, u'С', "S"},
    {130, 194, u'В', "V"},  {146, 210, u'Т', "T"},
    {131, 195, u'Г', "G"},  {147, 211, u'У', "U"},
    {132, 196, u'Д', "D"},  {148, 212, u'Ф', "F"},
    {133, 197, u'Е', "JE"}, {149, 213, u'Х', "H"},
    {134, 198, u'Ж', "Q"},  {150, 214, u'Ц', "C"},
    {135, 199, u'З', "Z"},  {151, 215, u'Ч', "CH"},
    {136, 200, u'И', "I"},  {152, 216, u'Ш', "W"},
    {137, 201, u'Й', "J"},  {153, 217, u'Щ', "X"},
    {138, 202, u'К', "K"},  {154, 218, u'Ъ', "_"},
    {139, 203, u'Л', "L"},  {155, 219, u'Ы', "Y"},
    {140, 204, u'М', "M"},  {156, 220, u'Ь', "_"},
    {141, 205, u'Н', "N"},  {157, 221, u'Э', "E"},
    {142, 206, u'О', "O"},  {158, 222, u'Ю', "JU"},
    {143, 207, u'П', "P"},  {159, 223, u'Я', "JA"},
    // small а..п                      small р..я
    {160, 224, u'а', "a"},  {224, 240, u'р', "r"},
    {161, 225, u'б', "b"},  {225, 241, u'с', "s"},
    {162, 226, u'в', "v"},  {226, 242, u'т', "t"},
    {163, 227, u'г', "g"},  {227, 243, u'у', "u"},
    {164, 228, u'д', "d"},  {228, 244, u'ф', "f"},
    {165, 229, u'е', "je"}, {229, 245, u'х', "h"},
    {166, 230, u'ж', "q"},  {230, 246, u'ц', "c"},
    {167, 231, u'з', "z"},  {231, 247, u'ч', "ch"},
    {168, 232, u'и', "i"},  {232, 248, u'ш', "w"},
    {169, 233, u'й', "j"},  {233, 249, u'щ', "x"},
    {170, 234, u'к', "k"},  {234, 250, u'ъ', "_"},
    {171, 235, u'л', "l"},  {235, 251, u'ы', "y"},
    {172, 236, u'м', "m"},  {236, 252, u'ь', "_"},
    {173, 237, u'н', "n"},  {237, 253, u'э', "e"},
    {174, 238, u'о', "o"},  {238, 254, u'ю', "ju"},
    {175, 239, u'п', "p"},  {239, 255, u'я', "ja"},
    // Ё ё
    {240, 168, u'Ё', "JO"}, {241, 184, u'ё', "jo"},
};
// clang-format on

static_assert(sizeof LETTERS / sizeof LETTERS[0] == 66);

// ---------------------------------------------------------------- bytes and internal codes

// A byte that stands for no character: the control characters and 127.
constexpr bool is_control(unsigned c) { return c < 32 || c == 127; }

// Internal codes to bytes: control characters and 127 are written as blanks,
// everything else as it is.
inline constexpr std::array<unsigned char, 256> XCHR = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(is_control(i) ? BLANK : i);
    return t;
}();

// Bytes to internal codes: the inverse of XCHR where it has one; every other byte,
// the control characters and 127, reads as a blank.
inline constexpr std::array<ASCII_CODE, 256> XORD = [] {
    std::array<ASCII_CODE, 256> t{};
    t.fill(BLANK);
    for (unsigned i = 1; i < 256; ++i) t[XCHR[i]] = static_cast<ASCII_CODE>(i);
    t[BLANK] = BLANK;
    return t;
}();

static_assert(
    [] {
        for (unsigned c = 0; c < 256; ++c)
            if (is_control(XORD[c])) return false;
        return true;
    }(),
    "no byte may map to a control code");
static_assert(XORD['\t'] == BLANK && XORD[BLANK] == BLANK && XORD[200] == 200);

// ---------------------------------------------------------------- console text

// The CP866 byte of a Unicode character, 0 when CP866 has none: ASCII as it is, the
// 66 letters through the letter table. Console messages are written as UTF-8 in the
// source and converted with this, at compile time where they are literals.
constexpr unsigned char cp866_of(char32_t code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    for (const Letter& l : LETTERS)
        if (l.unicode == code) return l.cp866;
    return 0;
}

// ---------------------------------------------------------------- file names

// File names: CP866 (console) to Windows-1251 (file system) in place, and back as a copy.
void TRANSWIN(std::string& name);
std::string TRANSDOS(const std::string& name);

// ---------------------------------------------------------------- CP866 and UTF-8

// clang-format off
// The Unicode characters of the CP866 bytes 128..255; the bytes below are ASCII. The one
// code-page table of the tree: every other form of CP866 is derived from it.
inline constexpr std::array<char16_t, 128> CP866_UPPER = {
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

// The Unicode character of a CP866 byte.
constexpr char32_t unicode_of_cp866(unsigned char byte) {
    return byte < 128 ? byte : CP866_UPPER[byte - 128];
}

static_assert(
    [] {
        for (const Letter& l : LETTERS)
            if (unicode_of_cp866(l.cp866) != l.unicode) return false;
        return true;
    }(),
    "the code page and the letter table agree on every letter");

// The UTF-8 form of a CP866 byte (one byte below 128, two or three above).
std::string_view utf8_of_cp866(unsigned char byte);
// The CP866 byte of any Unicode character of the code page (letters, frames, signs);
// '?' where CP866 has none.
unsigned char cp866_page_of(char32_t code);

// What next_utf8 gives where no character could be read.
inline constexpr char32_t UTF8_INVALID = 0xFFFFFFFF;    // bytes that are not UTF-8
inline constexpr char32_t UTF8_INCOMPLETE = 0xFFFFFFFE; // the text ends inside a character
// Reads the UTF-8 character at `pos` and moves past it. Where the bytes are not a
// well-formed character (overlong forms and surrogates included), it moves past the
// longest start of one that is (at least one byte) and gives UTF8_INVALID, or
// UTF8_INCOMPLETE when that start runs to the end of the text.
char32_t next_utf8(std::string_view text, std::size_t& pos);

// ---------------------------------------------------------------- transliteration

extern SIXTEEN_BITS CYR_SIGN; // the last transliteration: first letter + 256 * second (or 0)
// Transliterates one code into CYR_SIGN: a single code (below 256), or two Latin
// letters packed as first + 256 * second.
void TRANSLIT(EIGHT_BITS a);
SIXTEEN_BITS transliteration(EIGHT_BITS a); // the same, without touching CYR_SIGN

// The token just produced is a literal character, not a code (both phases).
extern bool FCYR_SIGN;

// Starting values of CYR_SIGN and FCYR_SIGN for a fresh run.
void reset();

} // namespace charset
