// Hostile surroundings: output folders that are missing or cannot take the file,
// a Pascal file that stops taking lines, inputs that are folders, and file names of 255 characters
// and more, which are cut to 255 as the names are settled and never overflow anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

using support::TempDir;

constexpr const char* SOURCE = "@ @p x := \"abc\";\n";
const std::string FATAL_END = "\n" + support::FINAL_FATAL;

struct Unwritable {
    const char* what;
    std::vector<std::string> args;
    const char* message; // the name the message gives
};

TEST(Surroundings, AnOutputThatCannotBeCreatedIsAFatalError) {
    const Unwritable cases[] = {
        {"missing folder",
         {"prog.zaq", "nul", "nodir/prog.pas", "nodir/prog.pool"},
         "nodir/prog.pas"},
        {"pool in a missing folder",
         {"prog.zaq", "nul", "prog.pas", "nodir/prog.pool"},
         "nodir/prog.pool"},
        {"a folder of that name", {"prog.zaq", "nul", "taken.pas"}, "taken.pas"},
        {"a file as the folder", {"prog.zaq", "nul", "prog.zaq/x.pas"}, "prog.zaq/x.pas"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("prog.zaq", SOURCE);
        fs::create_directory(dir.path() / "taken.pas");
        auto r = support::run_in(dir, c.args);
        EXPECT_EQ(r.exit_code, 3) << c.what;
        std::string console = r.console_utf8();
        EXPECT_NE(console.find(std::string("\n! Не могу создать файл ") + c.message + FATAL_END),
                  std::string::npos)
            << c.what << "\n"
            << console;
        EXPECT_EQ(console.find("Запись выходного файла"), std::string::npos) << c.what;
    }
}

TEST(Surroundings, AFolderIsNoInputFile) {
    TempDir dir;
    dir.write("prog.zaq", SOURCE);
    fs::create_directory(dir.path() / "src.zaq");
    fs::create_directory(dir.path() / "fix.chg");

    auto source = support::run_in(dir, {"src", "nul"});
    EXPECT_EQ(source.exit_code, 11);
    EXPECT_NE(source.console_utf8().find("\nФайл src.zaq не существует\n"), std::string::npos)
        << source.console_utf8();
    EXPECT_FALSE(dir.exists("src.pas"));

    auto change = support::run_in(dir, {"prog.zaq", "fix.chg", "out.pas", "out.pool"});
    EXPECT_EQ(change.exit_code, 2);
    EXPECT_EQ(
        change.console_utf8().rfind("Файл fix.chg не существует. Обработаю ZAQ без него.\n", 0), 0u)
        << change.console_utf8();
    EXPECT_EQ(dir.read("out.pas"), "{1:}x:=256;{:1}\r\n");
}

TEST(Surroundings, APascalFileThatStopsTakingLinesEndsTheRunAtOnce) {
    // Some 5000 lines of output; the full device refuses the first block of them.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    std::string source = "@ @d aa0==abcdefghij;\n";
    for (int k = 1; k <= 15; ++k)
        source += "@d aa" + std::to_string(k) + "==aa" + std::to_string(k - 1) + " aa" +
                  std::to_string(k - 1) + "\n";
    dir.write("prog.zaq", source + "@p aa15\n");
    fs::create_symlink("/dev/full", dir.path() / "full.pas");
    auto r = support::run_in(dir, {"prog.zaq", "nul", "full.pas", "prog.pool"});
    EXPECT_EQ(r.exit_code, 3);
    std::string console = r.console_utf8();
    EXPECT_NE(console.find(std::string("\n! Не могу записать файл full.pas") + FATAL_END),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("Не могу записать"), console.rfind("Не могу записать")) << console;
    EXPECT_EQ(console.find("1000"), std::string::npos) << console;
    EXPECT_EQ(console.find("Готово."), std::string::npos) << console;
}

struct LongName {
    const char* what;
    std::vector<std::string> args;
    std::string standard_input;
};

// Every way a long source name arrives ends in the same three names of 255 characters:
// the source, the Pascal file (251 letters and ".pas") and the pool file, whose
// ".pool" is cut to ".poo".
TEST(Surroundings, LongFileNamesAreCutTo255Characters) {
    const std::string a255(255, 'a'), a251(251, 'a');
    const LongName cases[] = {
        {"255 given", {a255, "nul"}, ""},
        {"256 given", {std::string(256, 'a'), "nul"}, ""},
        {"1000 given", {std::string(1000, 'a'), "nul"}, ""},
        {"300 typed", {}, std::string(300, 'a') + "\n\n"},
        {"300 typed, change file on the command line", {std::string(300, 'a')}, "\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write(a255, SOURCE);
        auto r = support::run_in(dir, c.args, c.standard_input);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.console_utf8();
        EXPECT_EQ(dir.read(a251 + ".pas"), "{1:}x:=256;{:1}\r\n") << c.what;
        EXPECT_EQ(dir.read(a251 + ".poo").substr(0, 7), "03abc\r\n") << c.what;
    }
}

TEST(Surroundings, AMissingSourceWithALongNameIsNamedCut) {
    TempDir dir;
    auto r = support::run_in(dir, {std::string(1000, 'b'), "nul"});
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_NE(r.console_utf8().find("\nФайл " + std::string(255, 'b') + " не существует\n"),
              std::string::npos);
}

TEST(Surroundings, ALongNameCutInsideItsExtensionIsTakenAsCut) {
    // 252 letters and ".zaq" are 256 characters: the cut leaves ".za", and the
    // outputs are named from that name less its last four characters.
    TempDir dir;
    const std::string cut = std::string(252, 'c') + ".za";
    dir.write(cut, SOURCE);
    auto r = support::run_in(dir, {std::string(252, 'c'), "nul"});
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_EQ(dir.read(std::string(251, 'c') + ".pas"), "{1:}x:=256;{:1}\r\n");
    EXPECT_TRUE(dir.exists(std::string(251, 'c') + ".poo"));
}

} // namespace
