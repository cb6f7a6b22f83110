// The program as a process of its own, on a pseudo-terminal or on pipes, with a
// chosen locale and RVORPEX_CONSOLE: the console text is UTF-8 on a UTF-8 terminal
// and CP866 bytes when redirected, whatever the setting forces, and Cyrillic file
// names are shown and typed on the terminal as they are.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "support.h"

using support::cp866;
using support::TempDir;

namespace {

struct ProcessRun {
    std::string out; // standard output, as the bytes left the program
    std::string err; // standard error
    int exit_code = -1;
};

// Reads what `fd` holds until its end; on a terminal's master side the end is the
// error that comes when the last holder of the other side has closed it.
void read_all(int fd, std::string& into) {
    char block[4096];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            into.append(block, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// A pseudo-terminal that passes bytes through unchanged: no echo of what is typed,
// no CR before LF in what is written. Lines are still delivered whole, and Ctrl-D at
// the start of a line is the end of the input.
// The other side is kept open until the program has it, so that the master side
// does not end before the program starts.
struct Terminal {
    int master = -1;
    int slave = -1;
};

std::optional<Terminal> open_terminal() {
    Terminal t;
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) return {};
    t.slave = ::open(::ptsname(t.master), O_RDWR | O_NOCTTY);
    if (t.slave < 0) return {};
    termios mode{};
    ::tcgetattr(t.slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(t.slave, TCSANOW, &mode);
    return t;
}

// Runs the program in `dir` with only the given environment. Standard input and
// output are a pseudo-terminal when `on_terminal`, pipes otherwise; standard error
// is a pipe either way. `typed` is what is typed at the prompts.
ProcessRun run_program(const TempDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, bool on_terminal,
                       const std::string& typed = "") {
    ProcessRun run;
    std::optional<Terminal> terminal;
    int in[2], out[2], err[2];
    if (::pipe(err) != 0 || ::pipe(in) != 0 || ::pipe(out) != 0) return run;
    if (on_terminal && !(terminal = open_terminal())) return run;

    std::vector<std::string> words = {RVORPEX_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (terminal) {
            ::dup2(terminal->slave, 0);
            ::dup2(terminal->slave, 1);
        } else {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
        }
        ::dup2(err[1], 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (terminal) {
        ::close(terminal->slave);
        std::string keys = typed + "\x04"; // Ctrl-D: the end of what is typed
        if (::write(terminal->master, keys.data(), keys.size()) < 0) return run;
        read_all(terminal->master, run.out);
        ::close(terminal->master);
    } else {
        if (::write(in[1], typed.data(), typed.size()) < 0) return run;
        ::close(in[1]);
        read_all(out[0], run.out);
    }
    read_all(err[0], run.err);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A program with Cyrillic on its console: one error in phase one, whose location
// shows a line of the source, then the Pascal file and "Готово.".
const std::string SOURCE = "@* Проба.\n"
                           "@p program проба; begin writeln('привет') } end.\n";

// The console text of SOURCE, as the program writes it (CP866).
std::string console_of_the_source() {
    TempDir dir;
    return support::run_source(dir, SOURCE).console;
}

bool is_utf8(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = charset::next_utf8(text, pos);
        if (c == charset::UTF8_INVALID || c == charset::UTF8_INCOMPLETE) return false;
    }
    return true;
}

struct EncodingCase {
    const char* name;
    const char* locale;
    const char* setting; // RVORPEX_CONSOLE, or null
    bool on_terminal;
    bool utf8;    // the console text is expected in UTF-8
    bool warning; // a line on standard error about the setting
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class ConsoleEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ConsoleEncoding, FollowsTheTerminalTheLocaleAndTheSetting) {
    const EncodingCase& c = GetParam();
    std::vector<std::string> env = {std::string("LANG=") + c.locale};
    if (c.setting) env.push_back(std::string("RVORPEX_CONSOLE=") + c.setting);
    TempDir dir;
    dir.write("prog.zaq", cp866(SOURCE));
    ProcessRun r =
        run_program(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"}, env, c.on_terminal);
    std::string cp866_text = console_of_the_source();
    ASSERT_NE(cp866_text.find(cp866("Готово.")), std::string::npos);
    if (c.utf8) {
        EXPECT_TRUE(is_utf8(r.out));
        EXPECT_NE(r.out.find("Готово."), std::string::npos);
        EXPECT_EQ(r.out, support::utf8(cp866_text));
    } else {
        EXPECT_EQ(r.out, cp866_text);
    }
    EXPECT_EQ(r.exit_code, 2);
    std::string warning;
    if (c.warning) {
        warning = "! Значение RVORPEX_CONSOLE=" + std::string(c.setting) +
                  " не подходит (нужно cp866 или utf-8) и не учтено.\n";
        if (!c.utf8) warning = cp866(warning);
    }
    EXPECT_EQ(r.err, warning);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConsoleEncoding,
    ::testing::Values(
        EncodingCase{"terminal_in_a_utf8_locale", "C.UTF-8", nullptr, true, true, false},
        EncodingCase{"pipe_in_a_utf8_locale", "C.UTF-8", nullptr, false, false, false},
        EncodingCase{"terminal_in_the_c_locale", "C", nullptr, true, false, false},
        EncodingCase{"terminal_forced_to_cp866", "C.UTF-8", "cp866", true, false, false},
        EncodingCase{"pipe_forced_to_utf8", "C", "utf-8", false, true, false},
        EncodingCase{"setting_in_capitals", "C", "UTF-8", false, true, false},
        EncodingCase{"unknown_setting_on_a_terminal", "C.UTF-8", "koi8-r", true, true, true},
        EncodingCase{"unknown_setting_on_a_pipe", "C.UTF-8", "utf8", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

const std::vector<std::string> UTF8_LOCALE = {"LANG=C.UTF-8"};

TEST(Terminal, FrameCharactersOfASourceLineArriveAsUtf8) {
    TempDir dir;
    dir.write("prog.zaq", cp866("@ @p begin writeln('") + "\xC9\xCD\xBB" + "') } end.\n");
    ProcessRun r = run_program(dir, {"prog", "nul"}, UTF8_LOCALE, true);
    EXPECT_NE(r.out.find("writeln('╔═╗')"), std::string::npos) << r.out;
    EXPECT_TRUE(is_utf8(r.out));
}

TEST(Terminal, MissingCyrillicSourceIsNamedReadably) {
    TempDir dir;
    ProcessRun r = run_program(dir, {"программа", "nul"}, UTF8_LOCALE, true);
    EXPECT_NE(r.out.find("\nФайл программа.zaq не существует\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_code, 11);
}

TEST(Terminal, CyrillicNamesTypedAtThePromptsAreFound) {
    TempDir dir;
    dir.write("программа.zaq", cp866(SOURCE));
    ProcessRun r = run_program(dir, {}, UTF8_LOCALE, true, "программа\nNUL\n");
    EXPECT_EQ(r.out.substr(0, r.out.find("Это")),
              "\nВведите имя zaq-файла: \nВведите имя chg-файла: ");
    EXPECT_NE(r.out.find("Готово."), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(dir.exists("программа.pas"));
}

TEST(Terminal, HelpIsReadableAndExitsWithZero) {
    TempDir dir;
    ProcessRun r = run_program(dir, {"--help"}, UTF8_LOCALE, true);
    EXPECT_TRUE(is_utf8(r.out));
    EXPECT_NE(r.out.find("Коды выхода:"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_code, 0);
}

} // namespace

#endif
