// The character tables between bytes and internal codes, the code page
// conversion of file names between CP866 (console) and Windows-1251 (file system),
// and the transliteration of Cyrillic letters.
#include <gtest/gtest.h>

#include <set>

#include "charset/charset.h"
#include "support.h"

namespace {

using charset::TRANSDOS;
using charset::TRANSWIN;
using charset::XCHR;
using charset::XORD;

TEST(CharacterTables, ControlCharactersAndDeleteBecomeBlanksEverythingElsePasses) {
    for (int i = 0; i < 256; ++i) {
        int expected = (i < 32 || i == 127) ? 32 : i;
        EXPECT_EQ(XORD[i], expected) << "XORD[" << i << "]";
        EXPECT_EQ(XCHR[i], expected) << "XCHR[" << i << "]";
    }
    // The blank reads as a blank, not as 127, the last code written as a blank.
    EXPECT_EQ(XORD[' '], ' ');
    EXPECT_EQ(XORD['\t'], ' ');
    EXPECT_EQ(XORD[0], ' ');
}

// The Windows-1251 byte of a CP866 letter, found through the letter itself: the test
// helper turns the CP866 byte into Unicode, and Windows-1251 places А..я at 192..255.
int windows_1251_of(unsigned char cp866_letter) {
    std::string u = support::utf8(std::string(1, static_cast<char>(cp866_letter)));
    unsigned code = ((static_cast<unsigned char>(u[0]) & 0x1Fu) << 6) |
                    (static_cast<unsigned char>(u[1]) & 0x3Fu);
    if (code == 0x401) return 168; // Ё
    if (code == 0x451) return 184; // ё
    return static_cast<int>(192 + (code - 0x410));
}

bool is_cp866_letter(int b) { return (b >= 128 && b <= 175) || (b >= 224 && b <= 241); }

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(CodePages, TranswinConvertsExactlyTheSixtySixLetters) {
    int letters = 0;
    for (int b = 0; b < 256; ++b) {
        std::string name = byte(b);
        TRANSWIN(name);
        int expected = is_cp866_letter(b) ? windows_1251_of(static_cast<unsigned char>(b)) : b;
        EXPECT_EQ(static_cast<unsigned char>(name[0]), expected) << "CP866 byte " << b;
        letters += is_cp866_letter(b);
    }
    EXPECT_EQ(letters, 66);
}

TEST(CodePages, TransdosUndoesTranswinOnLettersAndLeavesTheRest) {
    for (int b = 0; b < 256; ++b) {
        std::string name = byte(b);
        TRANSWIN(name);
        if (is_cp866_letter(b)) {
            EXPECT_EQ(TRANSDOS(name), byte(b)) << "letter " << b;
        }
    }
    // Windows-1251 codes that are no letter stay as they are.
    for (int b = 0; b < 192; ++b) {
        if (b != 168 && b != 184) {
            EXPECT_EQ(TRANSDOS(byte(b)), byte(b)) << "Windows-1251 byte " << b;
        }
    }
    // CP866 box drawing 192..223 is read as Windows-1251 capitals on the way back:
    // such a typed name is shown differently from how it was typed.
    std::string box = byte(0xC9) + byte(0xCD);
    TRANSWIN(box);
    EXPECT_EQ(box, byte(0xC9) + byte(0xCD));
    EXPECT_EQ(TRANSDOS(box), byte(0x89) + byte(0x8D));
}

TEST(CodePages, WholeNamesKeepLengthAndAsciiAndTransdosLeavesItsArgument) {
    std::string empty;
    TRANSWIN(empty);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(TRANSDOS(""), "");

    std::string name = "C:\\Work\\" + support::cp866("Ёжик в тумане") + ".zaq";
    std::string typed = name;
    TRANSWIN(name);
    EXPECT_EQ(name.size(), typed.size());
    EXPECT_EQ(name.substr(0, 8), "C:\\Work\\");
    EXPECT_EQ(name.substr(name.size() - 4), ".zaq");
    EXPECT_EQ(static_cast<unsigned char>(name[8]), 168); // Ё
    const std::string held = name;
    EXPECT_EQ(TRANSDOS(held), typed);
    EXPECT_EQ(held, name);
}

// ---------------------------------------------------------------- transliteration

// The 33 letter pairs of CP866 and the Latin form of the capital; the small letter
// gives the same letters in small.
struct LetterPair {
    int capital, small;
    const char* latin;
};
constexpr LetterPair LETTER_PAIRS[] = {
    {128, 160, "A"},  {129, 161, "B"},  {130, 162, "V"},  {131, 163, "G"}, {132, 164, "D"},
    {133, 165, "JE"}, {240, 241, "JO"}, {134, 166, "Q"},  {135, 167, "Z"}, {136, 168, "I"},
    {137, 169, "J"},  {138, 170, "K"},  {139, 171, "L"},  {140, 172, "M"}, {141, 173, "N"},
    {142, 174, "O"},  {143, 175, "P"},  {144, 224, "R"},  {145, 225, "S"}, {146, 226, "T"},
    {147, 227, "U"},  {148, 228, "F"},  {149, 229, "H"},  {150, 230, "C"}, {151, 231, "CH"},
    {152, 232, "W"},  {153, 233, "X"},  {154, 234, "_"},  {155, 235, "Y"}, {156, 236, "_"},
    {157, 237, "E"},  {158, 238, "JU"}, {159, 239, "JA"},
};

// The letters that CYR_SIGN stands for: the low byte first, then the high byte if any.
std::string unpacked(unsigned sign) {
    std::string s(1, static_cast<char>(sign & 0xFF));
    if (sign > 255) s.push_back(static_cast<char>(sign >> 8));
    return s;
}

std::string in_small(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

TEST(Transliteration, GivesEveryCyrillicLetterItsLatinLetters) {
    for (const LetterPair& l : LETTER_PAIRS) {
        charset::TRANSLIT(static_cast<charset::EIGHT_BITS>(l.capital));
        EXPECT_EQ(unpacked(charset::CYR_SIGN), l.latin) << l.capital;
        charset::TRANSLIT(static_cast<charset::EIGHT_BITS>(l.small));
        EXPECT_EQ(unpacked(charset::CYR_SIGN), in_small(l.latin)) << l.small;
    }
}

TEST(Transliteration, LeavesEveryOtherCodeAsItIs) {
    std::set<int> letters;
    for (const LetterPair& l : LETTER_PAIRS) letters.insert({l.capital, l.small});
    ASSERT_EQ(letters.size(), 66u);
    for (int c = 0; c < 256; ++c) {
        if (letters.count(c)) continue;
        charset::TRANSLIT(static_cast<charset::EIGHT_BITS>(c));
        EXPECT_EQ(charset::CYR_SIGN, c);
    }
}

} // namespace
