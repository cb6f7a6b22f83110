// Hostile surroundings: output folders that are missing or cannot take the file,
// a Pascal file that stops taking lines, inputs that are folders, file names of 255 characters
// and more, which are cut to 255 as the names are settled and never overflow anything, a
// console whose reader has gone, and a limit of the size of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "rvorpex.h"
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
    bool linked = false; // prog.pas has a second name, so is written in place
};

// The run ends at start-up, and the outputs of an earlier run stay as they were:
// the Pascal file begun before the pool failed is dropped, written beside its
// name or in place.
TEST(Surroundings, AnOutputThatCannotBeCreatedIsAFatalError) {
    const Unwritable cases[] = {
        {"missing folder",
         {"prog.zaq", "nul", "nodir/prog.pas", "nodir/prog.pool"},
         "nodir/prog.pas"},
        {"pool in a missing folder",
         {"prog.zaq", "nul", "prog.pas", "nodir/prog.pool"},
         "nodir/prog.pool"},
        {"pool in a missing folder, Pascal file with a second name",
         {"prog.zaq", "nul", "prog.pas", "nodir/prog.pool"},
         "nodir/prog.pool",
         true},
        {"a folder of that name", {"prog.zaq", "nul", "taken.pas"}, "taken.pas"},
        {"a file as the folder", {"prog.zaq", "nul", "prog.zaq/x.pas"}, "prog.zaq/x.pas"},
    };
    const std::string old_pascal = "{1:}x:=1;{:1}\r\n", old_pool = "03abc\r\n*000000003\r\n";
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("prog.zaq", SOURCE);
        dir.write("prog.pas", old_pascal);
        dir.write("prog.pool", old_pool);
        if (c.linked) fs::create_hard_link(dir.path() / "prog.pas", dir.path() / "second.pas");
        fs::create_directory(dir.path() / "taken.pas");
        auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{});
        auto r = support::run_in(dir, c.args);
        EXPECT_EQ(r.exit_code, 3) << c.what;
        std::string console = r.console_utf8();
        EXPECT_NE(console.find(std::string("\n! Не могу создать файл ") + c.message + FATAL_END),
                  std::string::npos)
            << c.what << "\n"
            << console;
        EXPECT_EQ(console.find("Запись выходного файла"), std::string::npos) << c.what;
        EXPECT_EQ(dir.read("prog.pas"), old_pascal) << c.what;
        EXPECT_EQ(dir.read("prog.pool"), old_pool) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
                  entries)
            << c.what;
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

// A caller may give up on a run by throwing from its console: the exception leaves
// the run, whether the write came in the middle of the run or at its very end, and
// never ends the process.
TEST(Surroundings, AConsoleThatThrowsEndsTheRunAndNotTheProcess) {
    struct Refused {};
    platform::Console refusing{[](void*, const char*, std::size_t) { throw Refused{}; },
                               [](void*, char*, std::size_t) -> std::size_t { return 0; }, nullptr};
    std::string noisy = "@ @p x:=1;\n";
    for (int k = 0; k < 300; ++k) noisy += "} y:=2;\n"; // far more than one block of console text
    for (const std::string& source : {std::string(SOURCE), noisy}) {
        TempDir dir;
        dir.write("prog.zaq", source);
        fs::path before = fs::current_path();
        fs::current_path(dir.path());
        try {
            rvorpex::run({"prog.zaq", "nul", "prog.pas", "prog.pool"}, refusing);
        } catch (const Refused&) {
        }
        fs::current_path(before);
    }
    TempDir dir;
    dir.write("prog.zaq", SOURCE);
    auto r = support::run_in(dir, {"prog.zaq", "nul"});
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_EQ(dir.read("prog.pas"), "{1:}x:=256;{:1}\r\n");
}

#ifndef _WIN32

// How the program itself is started: its standard output, and a limit of file sizes.
struct Launch {
    bool closed_pipe = true; // standard output a pipe whose reader has gone, else "console"
    rlim_t file_size_limit = RLIM_INFINITY;
};

// Runs the program itself in `dir`, its standard input the bytes `typed` and its standard
// output as `launch` says: a pipe whose reader is gone before it starts, so that every
// console write meets a closed pipe, or the file "console" in `dir`. Returns the wait status.
int run_program(const TempDir& dir, const std::vector<std::string>& args, const std::string& typed,
                Launch launch = {}) {
    dir.write("typed", typed);
    const std::string folder = dir.path().string();
    std::vector<char*> argv{const_cast<char*>(RVORPEX_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ::close(fds[0]);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The program starts with SIGPIPE and SIGXFSZ as a fresh process has them, whatever
        // this one does, and is killed should it ever hang.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::alarm(60);
        ::setenv("RVORPEX_CONSOLE", "cp866", 1);
        int in = ::open((folder + "/typed").c_str(), O_RDONLY);
        int out = launch.closed_pipe
                      ? fds[1]
                      : ::open((folder + "/console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 ||
            ::dup2(out, 1) < 0)
            ::_exit(126);
        struct rlimit limit = {launch.file_size_limit, launch.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        ::execv(RVORPEX_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = -1;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// Some 110 kB of console text, far more than a pipe holds: an error for every line.
std::string noisy_source() {
    std::string source = "@ @p x:=1;\n";
    for (int k = 0; k < 3000; ++k) source += "} y" + std::to_string(k) + ":=2;\n";
    return source;
}

TEST(Surroundings, AConsoleReaderThatHasGoneLeavesTheOutputWhole) {
    TempDir expected;
    expected.write("big.zaq", noisy_source());
    ASSERT_EQ(support::run_in(expected, {"big", "nul"}).exit_code, 2);
    const std::string pascal = expected.read("big.pas");
    ASSERT_GT(pascal.size(), 20000u);

    struct Way {
        const char* what;
        std::vector<std::string> args;
        std::string typed;
    };
    const Way ways[] = {{"named on the command line", {"big", "nul"}, ""},
                        {"typed at the prompts", {}, "big\n\n"}};
    for (const auto& way : ways) {
        TempDir dir;
        dir.write("big.zaq", noisy_source());
        int status = run_program(dir, way.args, way.typed);
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << way.what << ": ended by signal "
                          << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 2) << way.what;
        EXPECT_EQ(dir.read("big.pas"), pascal) << way.what;
        EXPECT_FALSE(dir.exists("big.pool")) << way.what;
    }
}

// Some 360 kB of Pascal from a few macros, and one string; little console text.
std::string long_source() {
    std::string source = "@ @d aa0==abcdefghij\n";
    for (int k = 1; k <= 15; ++k)
        source += "@d aa" + std::to_string(k) + "==aa" + std::to_string(k - 1) + " aa" +
                  std::to_string(k - 1) + "\n";
    return source + "@p aa15; writeln(\"abc\")\n";
}

// Past the limit of a file's size a write fails like any other: it is reported, the
// run ends with exit code 3, the old Pascal file stays, and no temporary file is left.
TEST(Surroundings, AWritePastTheFileSizeLimitIsAFailedWrite) {
    TempDir dir;
    dir.write("big.zaq", long_source());
    dir.write("big.pas", "old program\r\n");
    Launch limited{false, 64 * 1024};
    int status = run_program(dir, {"big", "nul"}, "", limited);
    ASSERT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::string console = support::utf8(dir.read("console"));
    EXPECT_NE(console.find("\n! Не могу записать файл big.pas" + FATAL_END), std::string::npos)
        << console;
    EXPECT_EQ(dir.read("big.pas"), "old program\r\n");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

#endif

} // namespace
