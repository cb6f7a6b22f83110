// Whole runs of the start-up: file names from the command line and from the prompts,
// default extensions and derived output names, the existence checks with their exit
// codes, and the refusals that keep a run from destroying its input or passing over
// a file it could not create, write or read. Every case runs twice in the same
// process and must give the same bytes both times.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "rvorpex.h"
#include "support.h"

namespace fs = std::filesystem;
using support::cp866;
using support::RunResult;
using support::TempDir;

namespace {

using support::BANNER;
const std::string SOURCE_PROMPT = "\nВведите имя zaq-файла: ";
const std::string CHANGE_PROMPT = "\nВведите имя chg-файла: ";
const std::string& WARNED = support::FINAL_WARNED;
const std::string& ERRED = support::FINAL_ERRED;
const std::string& FATAL = support::FINAL_FATAL;

// A source without modules: the run ends with the no-program warning.
std::string no_program(const std::string& final_message) {
    return BANNER + "\n! Не указаны данные для вывода.\n" + final_message;
}

// A program with one string: a Pascal file and a pool file of one string.
const std::string PROGRAM = "@ @p program x; begin writeln(\"ab\") end.\n";
const std::string PROGRAM_WRITTEN = BANNER + "\nЗапись выходного файла\nГотово.\n\n"
                                             "1 строк записано в файл строкового пула.\n";
const std::string CLEAN = PROGRAM_WRITTEN + support::FINAL_CLEAN;

// A UTF-8 name in Windows-1251, the code page file names are held in.
std::string win1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        i += 2;
        if (code == 0x401)
            out.push_back(static_cast<char>(168));
        else if (code == 0x451)
            out.push_back(static_cast<char>(184));
        else
            out.push_back(static_cast<char>(192 + (code - 0x410)));
    }
    return out;
}

struct StartCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // name, contents
    std::vector<std::string> args;
    std::string typed;   // standard input, bytes
    std::string console; // UTF-8
    int exit_code;
    std::vector<std::string> made = {};   // must exist afterwards
    std::vector<std::string> absent = {}; // must not exist afterwards
};

std::vector<StartCase> start_cases() {
    const std::string empty_source = no_program(WARNED);
    return {
        // No source name: exit 10 and nothing printed but the prompt.
        {"no_argument_empty_answer", {}, {}, "", SOURCE_PROMPT, 10},
        {"empty_argument", {}, {""}, "", "", 10},
        {"answer_of_a_line_end_only", {}, {}, "\r\nprog\n", SOURCE_PROMPT, 10},
        // A missing source: the banner, then the message; nothing created.
        {"missing_source",
         {},
         {"prog"},
         "",
         BANNER + "Файл prog.zaq не существует\n",
         11,
         {},
         {"prog.pas", "prog.pool"}},
        {"missing_source_short_ending",
         {},
         {"prog.z", "nul"},
         "",
         BANNER + "Файл prog.z.zaq не существует\n",
         11},
        {"missing_source_typed_in_cyrillic",
         {},
         {},
         cp866("тест\n"),
         SOURCE_PROMPT + BANNER + "Файл тест.zaq не существует\n",
         11},
        {"missing_source_named_in_windows_1251",
         {},
         {win1251("тест")},
         "",
         BANNER + "Файл тест.zaq не существует\n",
         11},
        {"typed_trailing_blanks_belong_to_the_name",
         {{"prog.zaq", ""}},
         {},
         "prog  \n",
         SOURCE_PROMPT + BANNER + "Файл prog  .zaq не существует\n",
         11},
        // The empty source, with "nul" for the change file in any letter case.
        {"empty_source",
         {{"prog.zaq", ""}},
         {"prog", "nul"},
         "",
         empty_source,
         1,
         {"prog.pas"},
         {"prog.pool"}},
        {"nul_upper", {{"prog.zaq", ""}}, {"prog.zaq", "NUL"}, "", empty_source, 1, {"prog.pas"}},
        {"nul_mixed", {{"prog.zaq", ""}}, {"prog.zaq", "nUl"}, "", empty_source, 1, {"prog.pas"}},
        {"nul_typed", {{"prog.zaq", ""}}, {"prog.zaq"}, "Nul\n", CHANGE_PROMPT + empty_source, 1},
        // Both names typed; a one-argument run prompts for the change file.
        {"both_typed",
         {{"prog.zaq", ""}},
         {},
         "prog\r\n\n",
         SOURCE_PROMPT + CHANGE_PROMPT + empty_source,
         1,
         {"prog.pas"}},
        {"change_prompt_at_end_of_input",
         {{"prog.zaq", ""}},
         {"prog"},
         "",
         CHANGE_PROMPT + empty_source,
         1},
        // A missing change file: its message, a run without it, exit 2.
        {"missing_change_file",
         {{"prog.zaq", ""}},
         {"prog", "fix.chg"},
         "",
         "Файл fix.chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
         2,
         {"prog.pas"},
         {"fix.pas"}},
        {"nul_with_extension_is_a_name",
         {{"prog.zaq", ""}},
         {"prog", "nul.chg"},
         "",
         "Файл nul.chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
         2},
        {"three_character_name_gets_no_extension",
         {{"prog.zaq", ""}, {"fix.chg", ""}},
         {"prog", "fix"},
         "",
         "Файл fix не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
         2},
        {"missing_change_typed_in_cyrillic",
         {{"prog.zaq", ""}},
         {"prog"},
         cp866("Ёлка-ёж\r\n"),
         CHANGE_PROMPT + "Файл Ёлка-ёж.chg не существует. Обработаю ZAQ без него.\n" +
             no_program(ERRED),
         2},
        // Derived names.
        {"typed_cyrillic_source_found",
         {{win1251("тест.zaq"), PROGRAM}},
         {},
         cp866("тест\n\n"),
         SOURCE_PROMPT + CHANGE_PROMPT + CLEAN,
         0,
         {win1251("тест.pas"), win1251("тест.pool")}},
        {"outputs_named_after_the_source",
         {{"prog.ZAQ", PROGRAM}},
         {"prog.ZAQ", ""},
         "",
         CLEAN,
         0,
         {"prog.pas", "prog.pool"}},
        {"outputs_named_after_the_change_file",
         {{"prog.zaq", PROGRAM}, {"fix.chg", ""}},
         {"prog", "fix.chg"},
         "",
         CLEAN,
         0,
         {"fix.pas", "fix.pool"},
         {"prog.pas", "prog.pool"}},
        {"change_file_ending_in_capitals",
         {{"prog.zaq", PROGRAM}, {"fix.CHG", ""}},
         {"prog", "fix.CHG"},
         "",
         CLEAN,
         0,
         {"fix.pas", "fix.pool"}},
        {"three_character_change_file_names_outputs",
         {{"prog.zaq", PROGRAM}, {"fix", ""}},
         {"prog", "fix"},
         "",
         CLEAN,
         0,
         {"fix.pas", "fix.pool"},
         {"prog.pas"}},
        {"pascal_name_out",
         {{"prog.zaq", PROGRAM}},
         {"prog", "nul", "out"},
         "",
         CLEAN,
         0,
         {"out.pas", "out.pool"}},
        {"pascal_name_out_txt",
         {{"prog.zaq", PROGRAM}},
         {"prog", "nul", "out.txt"},
         "",
         CLEAN,
         0,
         {"out.txt.pas", "out.txt.pool"}},
        {"pascal_name_out_PAS",
         {{"prog.zaq", PROGRAM}},
         {"prog", "nul", "out.PAS"},
         "",
         CLEAN,
         0,
         {"out.PAS", "out.pool"},
         {"out.PAS.pas"}},
        {"pool_name_given_further_arguments_ignored",
         {{"prog.zaq", PROGRAM}},
         {"prog", "nul", "a", "b.POOL", "c"},
         "",
         CLEAN,
         0,
         {"a.pas", "b.POOL"},
         {"a.pool", "c.pas"}},
    };
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, GivesItsConsoleExitCodeAndFiles) {
    const StartCase& c = GetParam();
    TempDir dir;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, contents] : c.files) dir.write(name, contents);
        RunResult r = support::run_in(dir, c.args, c.typed);
        EXPECT_EQ(r.console_utf8(), c.console) << "round " << round;
        EXPECT_EQ(r.exit_code, c.exit_code) << "round " << round;
        for (const auto& name : c.made) EXPECT_TRUE(dir.exists(name)) << name;
        for (const auto& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, StartUp, ::testing::ValuesIn(start_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, EmptySourceLeavesAnEmptyPascalFileAndNoPool) {
    TempDir dir;
    dir.write("prog.zaq", "");
    RunResult r = support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"});
    EXPECT_EQ(r.console, cp866(BANNER + "\n! Не указаны данные для вывода.\n" + WARNED));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(dir.exists("prog.pas"));
    EXPECT_EQ(dir.read("prog.pas"), "");
    EXPECT_FALSE(dir.exists("prog.pool"));
}

TEST(StartUp, CyrillicAnswerIsShownBackWithTheSameBytes) {
    // Every letter typed in CP866 reaches the message unchanged: TRANSDOS undoes TRANSWIN.
    std::string typed = cp866("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁё");
    TempDir dir;
    dir.write("prog.zaq", "");
    RunResult r = support::run_in(dir, {"prog"}, typed + "\n");
    EXPECT_EQ(r.console,
              cp866(CHANGE_PROMPT + "Файл ") + typed +
                  cp866(".chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED)));
    EXPECT_EQ(r.exit_code, 2);
}

TEST(StartUp, LongAnswerIsCutTo255BytesAndTheRestOfItsLineDropped) {
    TempDir dir;
    std::string name(255, 'n');
    RunResult r = support::run_in(dir, {}, name + "tail\nnext\n");
    // 255 bytes of name leave no room for the extension; the rest of the line is not a second
    // answer.
    EXPECT_EQ(r.console_utf8(), SOURCE_PROMPT + BANNER + "Файл " + name + " не существует\n");
    EXPECT_EQ(r.exit_code, 11);
}

// ---------------------------------------------------------------- files that fail

#ifndef _WIN32

// A socket in the folder: it exists, is no directory, and cannot be opened for reading.
void make_socket(const TempDir& dir, const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir.file(name);
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(FaultyFiles, PascalFileOnAFullDeviceIsAFatalError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    dir.write("prog.zaq", PROGRAM);
    fs::create_symlink("/dev/full", dir.path() / "full.pas");
    for (int round = 0; round < 2; ++round) {
        RunResult r = support::run_in(dir, {"prog", "nul", "full"});
        EXPECT_EQ(r.console_utf8(), PROGRAM_WRITTEN + "! Не могу записать файл full.pas\n" + FATAL);
        EXPECT_EQ(r.exit_code, 3);
    }
}

TEST(FaultyFiles, PoolFileOnAFullDeviceIsAFatalError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    dir.write("prog.zaq", PROGRAM);
    fs::create_symlink("/dev/full", dir.path() / "full.pool");
    RunResult r = support::run_in(dir, {"prog", "nul", "prog", "full"});
    EXPECT_EQ(r.console_utf8(), PROGRAM_WRITTEN + "! Не могу записать файл full.pool\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
}

struct LinkCase {
    const char* name;
    const char* target; // an input file
    const char* link;   // an output name that reaches it
    bool hard;
    std::vector<std::string> args;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class OutputOverInput : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputOverInput, IsRefusedBeforeAnythingIsCreated) {
    const LinkCase& c = GetParam();
    TempDir dir;
    const std::string source = "source text\n", change = "change text\n";
    dir.write("prog.zaq", source);
    dir.write("fix.chg", change);
    if (c.hard)
        fs::create_hard_link(dir.path() / c.target, dir.path() / c.link);
    else
        fs::create_symlink(c.target, dir.path() / c.link);
    auto before = fs::directory_iterator(dir.path());
    auto entries = std::distance(before, fs::directory_iterator());

    RunResult r = support::run_in(dir, c.args);
    EXPECT_EQ(r.console_utf8(),
              BANNER + "\n! Выходной файл " + c.link + " совпадает с входным файлом\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(dir.read("prog.zaq"), source);
    EXPECT_EQ(dir.read("fix.chg"), change);
    auto after = fs::directory_iterator(dir.path());
    EXPECT_EQ(std::distance(after, fs::directory_iterator()), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputOverInput,
    ::testing::Values(
        LinkCase{"pascal_symlink_to_source", "prog.zaq", "prog.pas", false, {"prog", "nul"}},
        LinkCase{"pascal_hard_link_to_source", "prog.zaq", "prog.pas", true, {"prog", ""}},
        LinkCase{"pool_symlink_to_source", "prog.zaq", "prog.pool", false, {"prog", "nul"}},
        LinkCase{"pascal_hard_link_to_change", "fix.chg", "fix.pas", true, {"prog", "fix.chg"}},
        LinkCase{"pool_hard_link_to_change", "fix.chg", "fix.pool", true, {"prog", "fix.chg"}},
        LinkCase{"pool_symlink_to_change_named_outputs",
                 "fix.chg",
                 "b.pool",
                 false,
                 {"prog", "fix.chg", "a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs that are no regular file once links are followed hold no text, and count as
// missing: devices (/dev/zero would never end), named pipes and sockets.
struct Special {
    const char* name;
    const char* file; // made in the folder
    enum { LINK_TO_NULL, LINK_TO_ZERO, FIFO, SOCKET, LINK_TO_SOURCE } kind;
    std::vector<std::string> args;
    std::string console; // UTF-8
    int exit_code;
};

void PrintTo(const Special& c, std::ostream* os) { *os << c.name; }

class NoRegularFile : public ::testing::TestWithParam<Special> {};

TEST_P(NoRegularFile, CountsAsMissing) {
    const Special& c = GetParam();
    TempDir dir;
    dir.write("prog.zaq", "");
    fs::path made = dir.path() / c.file;
    switch (c.kind) {
        case Special::LINK_TO_NULL: fs::create_symlink("/dev/null", made); break;
        case Special::LINK_TO_ZERO: fs::create_symlink("/dev/zero", made); break;
        case Special::FIFO: ASSERT_EQ(::mkfifo(made.c_str(), 0600), 0); break;
        case Special::SOCKET: make_socket(dir, c.file); break;
        case Special::LINK_TO_SOURCE: fs::create_symlink("prog.zaq", made); break;
    }
    ::alarm(20); // a run that reads a device for ever ends the test program
    RunResult r = support::run_in(dir, c.args);
    ::alarm(0);
    EXPECT_EQ(r.console_utf8(), c.console);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.exit_code == 11) { // nothing was created: the folder holds prog.zaq and the file
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NoRegularFile,
    ::testing::Values(
        Special{"source_zero_device",
                "zz.zaq",
                Special::LINK_TO_ZERO,
                {"zz", "nul"},
                BANNER + "Файл zz.zaq не существует\n",
                11},
        Special{"source_fifo",
                "ff.zaq",
                Special::FIFO,
                {"ff", "nul"},
                BANNER + "Файл ff.zaq не существует\n",
                11},
        Special{"source_socket",
                "sock.zaq",
                Special::SOCKET,
                {"sock", "nul"},
                BANNER + "Файл sock.zaq не существует\n",
                11},
        Special{"change_null_device",
                "dn.chg",
                Special::LINK_TO_NULL,
                {"prog", "dn"},
                "Файл dn.chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
                2},
        Special{"change_fifo",
                "ff.chg",
                Special::FIFO,
                {"prog", "ff.chg"},
                "Файл ff.chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
                2},
        Special{"change_socket",
                "sock.chg",
                Special::SOCKET,
                {"prog", "sock.chg"},
                "Файл sock.chg не существует. Обработаю ZAQ без него.\n" + no_program(ERRED),
                2},
        // A link to a regular file is that file.
        Special{"source_link_to_a_file",
                "link.zaq",
                Special::LINK_TO_SOURCE,
                {"link", "nul"},
                no_program(WARNED),
                1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two outputs that are one file would lose the program: refused like an output that
// is an input. Names equal after the cut and links to an existing Pascal file are
// refused before anything is created; a pool name that spells the Pascal file another
// way, once the Pascal file has been begun, which is then dropped: a run that ends at
// start-up leaves no file behind.
struct SameOutputs {
    const char* name;
    enum { NO_LINK, SYMLINK, HARD_LINK } link; // prog.pool to an existing prog.pas
    std::vector<std::string> args;
    std::string shown; // the name in the message
};

void PrintTo(const SameOutputs& c, std::ostream* os) { *os << c.name; }

class OutputsThatCoincide : public ::testing::TestWithParam<SameOutputs> {};

TEST_P(OutputsThatCoincide, AreRefused) {
    const SameOutputs& c = GetParam();
    TempDir dir;
    dir.write("prog.zaq", PROGRAM);
    if (c.link != SameOutputs::NO_LINK) {
        dir.write("prog.pas", "old program");
        if (c.link == SameOutputs::SYMLINK)
            fs::create_symlink("prog.pas", dir.path() / "prog.pool");
        else
            fs::create_hard_link(dir.path() / "prog.pas", dir.path() / "prog.pool");
    }
    auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{});
    RunResult r = support::run_in(dir, c.args);
    EXPECT_EQ(r.console_utf8(), BANNER + "\n! Выходные файлы совпадают: " + c.shown + "\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(dir.read("prog.zaq"), PROGRAM);
    auto after = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{});
    EXPECT_EQ(after, entries);
    if (c.link != SameOutputs::NO_LINK) {
        EXPECT_EQ(dir.read("prog.pas"), "old program");
    }
}

const std::string A253(253, 'a'), B249(249, 'b');

INSTANTIATE_TEST_SUITE_P(
    Names, OutputsThatCoincide,
    ::testing::Values(
        SameOutputs{
            "equal_after_the_cut", SameOutputs::NO_LINK, {"prog", "nul", A253, A253}, A253 + ".p"},
        SameOutputs{
            "pool_symlink_to_the_pascal_file", SameOutputs::SYMLINK, {"prog", "nul"}, "prog.pool"},
        SameOutputs{"pool_hard_link_to_the_pascal_file",
                    SameOutputs::HARD_LINK,
                    {"prog", "nul"},
                    "prog.pool"},
        // 255 characters that end in ".pas" keep no ".pool" after the cut.
        SameOutputs{"pool_spelling_the_new_pascal_file_another_way",
                    SameOutputs::NO_LINK,
                    {"prog", "nul", B249, "./" + B249 + ".pas"},
                    "./" + B249 + ".pas"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the program in `dir` on a console that calls `meanwhile` at its first write
// that holds the change prompt; nothing is typed.
int run_changing_files(const TempDir& dir, const std::vector<std::string>& args,
                       void (*meanwhile)(const TempDir&), std::string& console) {
    struct State {
        const TempDir* dir;
        void (*meanwhile)(const TempDir&);
        std::string* console;
        bool done = false;
    } state{&dir, meanwhile, &console};
    platform::Console with_hook{[](void* p, const char* bytes, std::size_t count) {
                                    auto* s = static_cast<State*>(p);
                                    s->console->append(bytes, count);
                                    if (!s->done && s->console->find(cp866(CHANGE_PROMPT)) !=
                                                        std::string::npos) {
                                        s->done = true;
                                        s->meanwhile(*s->dir);
                                    }
                                },
                                [](void*, char*, std::size_t) -> std::size_t { return 0; }, &state};
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    int code = rvorpex::run(args, with_hook);
    fs::current_path(before);
    return code;
}

TEST(FaultyFiles, SourceThatCannotBeOpenedIsNamedAndFatal) {
    // The source is there when it is looked for, and gone while the change prompt waits.
    // The run ends at start-up: the outputs of an earlier run stay as they were.
    TempDir dir;
    dir.write("gone.zaq", PROGRAM);
    dir.write("gone.pas", "old program\r\n");
    dir.write("gone.pool", "old pool\r\n");
    std::string console;
    int code = run_changing_files(
        dir, {"gone"}, [](const TempDir& d) { fs::remove(d.path() / "gone.zaq"); }, console);
    EXPECT_EQ(support::utf8(console),
              CHANGE_PROMPT + BANNER + "\n! Не могу прочитать файл gone.zaq\n" + FATAL);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(dir.read("gone.pas"), "old program\r\n");
    EXPECT_EQ(dir.read("gone.pool"), "old pool\r\n");
}

TEST(FaultyFiles, ChangeFileThatCannotBeOpenedIsNamedAndFatal) {
    TempDir dir;
    dir.write("prog.zaq", PROGRAM);
    dir.write("locked.chg", "");
    fs::permissions(dir.path() / "locked.chg", fs::perms::none);
    if (std::FILE* f = std::fopen(dir.file("locked.chg").c_str(), "rb")) {
        std::fclose(f);
        GTEST_SKIP() << "a file without permissions still opens here";
    }
    RunResult r = support::run_in(dir, {"prog", "locked.chg"});
    EXPECT_EQ(r.console_utf8(), BANNER + "\n! Не могу прочитать файл locked.chg\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
}

// A file that opens but fails when read: the memory of this process read from offset 0,
// where nothing is mapped.
bool reading_fails(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    char c;
    bool failed = std::fread(&c, 1, 1, f) != 1 && std::ferror(f);
    std::fclose(f);
    return failed;
}

TEST(FaultyFiles, SourceThatCannotBeReadIsNamedAndFatal) {
    if (!reading_fails("/proc/self/mem")) GTEST_SKIP() << "no unreadable file at hand";
    TempDir dir;
    fs::create_symlink("/proc/self/mem", dir.path() / "bad.zaq");
    RunResult r = support::run_in(dir, {"bad", "nul"});
    EXPECT_EQ(r.console_utf8(), BANNER + "\n! Не могу прочитать файл bad.zaq\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
}

TEST(FaultyFiles, ChangeFileThatCannotBeReadIsNamedAndFatal) {
    if (!reading_fails("/proc/self/mem")) GTEST_SKIP() << "no unreadable file at hand";
    TempDir dir;
    dir.write("prog.zaq", PROGRAM);
    fs::create_symlink("/proc/self/mem", dir.path() / "bad.chg");
    RunResult r = support::run_in(dir, {"prog", "bad.chg"});
    // The change file is first read before the banner, while the merger is primed.
    EXPECT_EQ(r.console_utf8(), BANNER + "\n! Не могу прочитать файл bad.chg\n" + FATAL);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(dir.exists("bad.pool"));
}

#endif

} // namespace
