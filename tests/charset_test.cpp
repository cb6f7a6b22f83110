// The character tables between bytes and internal codes, and the code page
// conversion of file names between CP866 (console) and Windows-1251 (file system).
#include <gtest/gtest.h>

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

} // namespace
