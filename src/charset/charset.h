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
