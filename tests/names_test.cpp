// File names between the console and the file system: CP866 against UTF-8, names
// typed at a prompt and shown in messages in either character set of names, whole
// runs with UTF-8 names, and the answers to a single -h, --help, /? or --version.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "charset/charset.h"
#include "file_names/file_names.h"
#include "support.h"

using file_names::NameEncoding;
using platform::ConsoleEncoding;
using support::cp866;
using support::RunResult;
using support::TempDir;

namespace {

// The characters of the CP866 bytes 128..255, in order.
const std::string CP866_UPPER_HALF = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
                                     "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                     "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0";

// Both directions are checked against one another: bytes 0..127 must stay themselves, and bytes
// 128..255 must give the table above and then lead back to the same byte numbers.
TEST(Cp866AndUtf8, EveryUpperByteHasItsCharacterAndComesBack) {
    std::string all;
    for (int b = 0; b < 128; ++b) {
        ASSERT_EQ(charset::utf8_of_cp866(static_cast<unsigned char>(b)),
                  std::string(1, static_cast<char>(b)));
    }
    // The 128 characters are joined into one string so that a single comparison covers their order
    // as well as their values.
    for (int b = 128; b < 256; ++b) all += charset::utf8_of_cp866(static_cast<unsigned char>(b));
    EXPECT_EQ(all, CP866_UPPER_HALF);
    // next_utf8 moves pos past the character it reads, so b and pos step together, one character
    // for each byte. A character of the wrong length would put every later comparison out of step.
    std::size_t pos = 0;
    for (int b = 128; b < 256; ++b)
        EXPECT_EQ(charset::cp866_page_of(charset::next_utf8(all, pos)), b) << "byte " << b;
    // A character that CP866 lacks becomes a question mark. The shown and typed names below rely
    // on this.
    EXPECT_EQ(charset::cp866_page_of(U'€'), '?');
    EXPECT_EQ(charset::cp866_page_of(U'日'), '?');
}

// The name field doubles as the test's suffix in the suites below, and googletest takes only
// letters, digits and underscores there.
struct Utf8Case {
    const char* name;
    std::string text;
    std::vector<char32_t> read; // what next_utf8 gives, one after the other
};

// googletest finds this overload through the type's namespace and uses it in its messages. Without
// it a row would be printed as a dump of the object's bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class NextUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(NextUtf8, ReadsCharactersAndPassesOverTheLongestBadStart) {
    const Utf8Case& c = GetParam();
    std::vector<char32_t> read;
    // The loop has no step of its own: it ends only because next_utf8 advances pos on bad bytes
    // too.
    for (std::size_t pos = 0; pos < c.text.size();) read.push_back(charset::next_utf8(c.text, pos));
    EXPECT_EQ(read, c.read);
}

constexpr char32_t BAD = charset::UTF8_INVALID;
// CUT is given only where the text ends inside a sequence that is valid so far: F0 9F 98 at the
// end yields one CUT. If another character follows instead, as in E2 95 "a", the begun sequence
// counts as one BAD and the "a" is read normally.
constexpr char32_t CUT = charset::UTF8_INCOMPLETE;

// The literals are split after some escapes because a hexadecimal escape takes in every hex digit
// that follows: "\xFF" and "a" written together would be one number. In the overlong row each of
// the five bytes is a BAD of its own, since C0 starts no character and 80 may not follow E0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NextUtf8,
    ::testing::Values(Utf8Case{"one_to_four_bytes", "AЯ═😀", {U'A', U'Я', U'═', U'😀'}},
                      Utf8Case{"lone_bytes",
                               "\xFF"
                               "a\x80"
                               "b\xC0",
                               {BAD, U'a', BAD, U'b', BAD}},
                      Utf8Case{"overlong", "\xC0\xAF\xE0\x80\xAF", {BAD, BAD, BAD, BAD, BAD}},
                      Utf8Case{"surrogate", "\xED\xA0\x80", {BAD, BAD, BAD}},
                      Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", {BAD, BAD, BAD, BAD}},
                      Utf8Case{"broken_off_inside",
                               "\xE2\x95"
                               "a",
                               {BAD, U'a'}},
                      Utf8Case{"cut_at_the_end", "a\xF0\x9F\x98", {U'a', CUT}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- names

// The name in Windows-1251, for the rows of ANSI names.
std::string win1251(std::string_view utf8) {
    // TRANSWIN changes the string in place and starts from CP866 bytes, so the conversion to CP866
    // has to come first.
    std::string name = cp866(utf8);
    charset::TRANSWIN(name);
    return name;
}

// Two character sets meet here: terminal is the one the typed bytes arrive in, names the one the
// file name must come out in. Both typed and file_name hold raw bytes in their own set.
struct TypedCase {
    const char* name;
    NameEncoding names;
    ConsoleEncoding terminal;
    std::string typed;
    std::string file_name;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedName : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedName, BecomesAFileNameOfTheNamesCharacterSet) {
    const TypedCase& c = GetParam();
    // typed_name is passed only the terminal's character set. The set of names comes from this
    // scope object, which must therefore be a named variable, made before the call and alive
    // during it.
    support::NameEncodingScope scope(c.names);
    EXPECT_EQ(file_names::typed_name(c.typed, c.terminal), c.file_name);
}

// In UTF-8 each of these letters takes two bytes, 510 in all, while the expected name has 255: 127
// whole letters make 254 bytes, and the last byte is D0, the first half of the 128th letter. The
// cut goes by bytes, not by characters.
const std::string LONG_CYRILLIC(255, '\xA0'); // 255 times "а" in CP866

std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) all += text;
    return all;
}

// With UTF-8 on both sides the bytes pass unchanged, even an FF that is not valid UTF-8. Only a
// change of character set can replace something, as with the 日 that turns into "?" in an ANSI
// name.
INSTANTIATE_TEST_SUITE_P(
    Answers, TypedName,
    ::testing::Values(TypedCase{"ansi_names_cp866_terminal", NameEncoding::ANSI,
                                ConsoleEncoding::CP866, cp866("Ёлка.zaq"), win1251("Ёлка.zaq")},
                      TypedCase{"ansi_names_utf8_terminal", NameEncoding::ANSI,
                                ConsoleEncoding::UTF8, "Ёлка 日.zaq", win1251("Ёлка ?.zaq")},
                      TypedCase{"utf8_names_utf8_terminal", NameEncoding::UTF8,
                                ConsoleEncoding::UTF8, "программа \xFF", "программа \xFF"},
                      TypedCase{"utf8_names_cp866_terminal", NameEncoding::UTF8,
                                ConsoleEncoding::CP866, cp866("программа") + "\xC9\xCD",
                                "программа╔═"},
                      TypedCase{"utf8_names_long_cp866_answer_is_cut", NameEncoding::UTF8,
                                ConsoleEncoding::CP866, LONG_CYRILLIC,
                                repeated("а", 127) + "\xD0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
    const char* name;
    NameEncoding names;
    std::string file_name;
    std::string shown; // UTF-8 of the CP866 text, or the CP866 bytes when `raw`
    // A raw row gives the expected CP866 bytes directly, so its result does not depend on the
    // cp866 helper that converts the other rows.
    bool raw = false;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownName : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownName, IsConsoleTextWithoutHalfCharacters) {
    const ShownCase& c = GetParam();
    support::NameEncodingScope scope(c.names);
    EXPECT_EQ(file_names::shown_name(c.file_name), c.raw ? c.shown : cp866(c.shown));
}

// The last two rows are both 255 bytes long, the length at which a typed name is cut. There an
// unfinished character at the end is dropped without a trace, but a byte that can never start one
// still shows as "?". In the short not_utf8 row the unfinished C3 at the end is shown as "?" too.
INSTANTIATE_TEST_SUITE_P(
    Names, ShownName,
    ::testing::Values(
        ShownCase{"ansi_name", NameEncoding::ANSI, win1251("Ёлка.zaq"), "Ёлка.zaq"},
        ShownCase{"utf8_cyrillic", NameEncoding::UTF8, "программа Ёё.zaq", "программа Ёё.zaq"},
        ShownCase{"utf8_signs_of_cp866", NameEncoding::UTF8, "°√№╔", "\xF8\xFB\xFC\xC9", true},
        ShownCase{"utf8_outside_cp866", NameEncoding::UTF8, "日本.zaq", "??.zaq"},
        ShownCase{"not_utf8", NameEncoding::UTF8,
                  "a\xFF\xFE"
                  "b\xC3",
                  "a??b?"},
        ShownCase{"cut_inside_the_last_character", NameEncoding::UTF8,
                  std::string(253, 'a') + "\xE2\x95", std::string(253, 'a')},
        ShownCase{"bad_last_byte_of_a_long_name", NameEncoding::UTF8,
                  std::string(254, 'a') + "\xFF", std::string(254, 'a') + "?"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- whole runs

const std::string BANNER =
    "Это rvorpex, версия 1.0.\n"
    "Литературное программирование на Pascal: ZAQ-файл -> Pascal и пул строк.\n";
// The one double-quoted string, "ab", is the single string that CLEAN reports for the pool.
const std::string PROGRAM = "@ @p program x; begin writeln(\"ab\") end.\n";
const std::string CLEAN = BANNER + "\nЗапись выходного файла\nГотово.\n\n"
                                   "1 строк записано в файл строкового пула.\n"
                                   "(Ошибок не найдено.)\n";
const std::string NO_CHANGE_FILE_RUN = BANNER +
                                       "\n! Не указаны данные для вывода.\n"
                                       "(Простите, но я думаю, я нашёл что-то неправильное.)\n";

struct Utf8RunCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string typed;
    ConsoleEncoding terminal;
    std::string console; // UTF-8 of the CP866 text
    int exit_code;
    // Files that must exist after the run. Only their presence is checked, not their contents, and
    // rows that expect none leave the field out.
    std::vector<std::string> made = {};
};

void PrintTo(const Utf8RunCase& c, std::ostream* os) { *os << c.name; }

class Utf8Names : public ::testing::TestWithParam<Utf8RunCase> {};

TEST_P(Utf8Names, AreFoundShownAndTyped) {
    const Utf8RunCase& c = GetParam();
    support::NameEncodingScope scope(NameEncoding::UTF8);
    TempDir dir;
    // The input files have to be in place before the run, under UTF-8 names that match what the
    // program makes of the typed or given name.
    for (const auto& [name, contents] : c.files) dir.write(name, contents);
    RunResult r = support::run_in(dir, c.args, c.typed, c.terminal);
    EXPECT_EQ(r.console_utf8(), c.console);
    EXPECT_EQ(r.exit_code, c.exit_code);
    for (const auto& name : c.made) EXPECT_TRUE(dir.exists(name)) << name;
}

// A prompt appears only for a name not given as an argument: no arguments bring both prompts, one
// argument only the second. They come before the banner, so rows put them in front of CLEAN.
const std::string SOURCE_PROMPT = "\nВведите имя zaq-файла: ";
const std::string CHANGE_PROMPT = "\nВведите имя chg-файла: ";

INSTANTIATE_TEST_SUITE_P(
    Runs, Utf8Names,
    ::testing::Values(Utf8RunCase{"missing_source_named_in_utf8",
                                  {},
                                  {"программа"},
                                  "",
                                  ConsoleEncoding::CP866,
                                  BANNER + "Файл программа.zaq не существует\n",
                                  11},
                      Utf8RunCase{"missing_source_not_utf8",
                                  {},
                                  {"a\xFF\xE2\x95"},
                                  "",
                                  ConsoleEncoding::CP866,
                                  BANNER + "Файл a??.zaq не существует\n",
                                  11},
                      Utf8RunCase{"source_typed_in_utf8",
                                  {{"программа.zaq", PROGRAM}},
                                  {},
                                  "программа\n\n",
                                  ConsoleEncoding::UTF8,
                                  SOURCE_PROMPT + CHANGE_PROMPT + CLEAN,
                                  0,
                                  {"программа.pas", "программа.pool"}},
                      Utf8RunCase{"source_typed_in_cp866",
                                  {{"программа.zaq", PROGRAM}},
                                  {},
                                  cp866("программа\n\n"),
                                  ConsoleEncoding::CP866,
                                  SOURCE_PROMPT + CHANGE_PROMPT + CLEAN,
                                  0,
                                  {"программа.pas"}},
                      Utf8RunCase{"missing_change_typed_in_utf8",
                                  {{"prog.zaq", ""}},
                                  {"prog"},
                                  "Ёлка-ёж\r\n",
                                  ConsoleEncoding::UTF8,
                                  CHANGE_PROMPT +
                                      "Файл Ёлка-ёж.chg не существует. Обработаю ZAQ без него.\n" +
                                      NO_CHANGE_FILE_RUN,
                                  2},
                      Utf8RunCase{"output_that_cannot_be_created",
                                  {{"prog.zaq", PROGRAM}},
                                  {"prog", "nul", "нет/вывод"},
                                  "",
                                  ConsoleEncoding::CP866,
                                  BANNER + "\n! Не могу создать файл нет/вывод.pas\n"
                                           "(Это была фатальная ошибка, мой друг.)\n",
                                  3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- help and version

struct QuestionCase {
    const char* name;
    std::vector<std::string> args;
    // Only the beginning of the output is compared, so a row may stop at the part that tells its
    // case from the others.
    std::string console_start; // UTF-8
    int exit_code;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class Questions : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(Questions, AreAnsweredOnlyAsASingleArgument) {
    const QuestionCase& c = GetParam();
    TempDir dir;
    // This empty source lets "--help" work as a file name when a second argument stands beside it,
    // while a lone "--help" must still bring the help although the file exists.
    dir.write("--help.zaq", "");
    RunResult r = support::run_in(dir, c.args);
    // If the output is shorter than expected, substr returns what there is and the comparison
    // fails with both texts shown.
    EXPECT_EQ(r.console_utf8().substr(0, c.console_start.size()), c.console_start);
    EXPECT_EQ(r.exit_code, c.exit_code);
}

const std::string USAGE_START = BANNER +
                                "\nВызов:\n"
                                "  rvorpex [zaq-файл [chg-файл [pascal-файл [файл-пула]]]]\n";

// With two arguments "--help" is read as a source name: the empty --help.zaq is found and the run
// ends with 1. "--HELP" is taken as a name as well, and the missing file gives 11.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Questions,
    ::testing::Values(
        QuestionCase{"h", {"-h"}, USAGE_START, 0}, QuestionCase{"help", {"--help"}, USAGE_START, 0},
        QuestionCase{"slash_question_mark", {"/?"}, USAGE_START, 0},
        QuestionCase{"version", {"--version"}, "Это rvorpex, версия 1.0.\n", 0},
        QuestionCase{"help_beside_a_name",
                     {"--help", "nul"},
                     BANNER + "\n! Не указаны данные для вывода.\n",
                     1},
        QuestionCase{
            "help_in_capitals", {"--HELP", "nul"}, BANNER + "Файл --HELP.zaq не существует\n", 11},
        QuestionCase{"file_named_like_help", {"./--help", ""}, BANNER, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows above run as "Arguments/Questions", so this plain test can carry the same suite name
// without using their fixture.
TEST(Questions, VersionIsOneLineAndHelpEndsWithTheExitCodes) {
    TempDir dir;
    EXPECT_EQ(support::run_in(dir, {"--version"}).console_utf8(), "Это rvorpex, версия 1.0.\n");
    std::string help = support::run_in(dir, {"--help"}).console_utf8();
    EXPECT_NE(help.find("./--help"), std::string::npos);
    // Characters outside CP866 would show up as "?", so none may follow the one in "/?". Adding 2
    // starts the search just behind those two characters.
    EXPECT_EQ(help.find('?', help.find("/?") + 2), std::string::npos)
        << "a character CP866 lacks in the help:\n"
        << help;
    EXPECT_NE(help.find("\n  11  zaq-файла нет\n"), std::string::npos);
    // Both runs shared this directory and the test wrote nothing into it, so anything found here
    // would come from the program.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "help creates no file";
}

} // namespace
