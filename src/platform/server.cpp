// What the language server needs from the operating system beyond what rvorpex
// needs: binary standard streams, a private temporary folder for each analysis,
// and running the Pascal compiler without a shell, with a time limit.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {

namespace fs = std::filesystem;

#ifdef _WIN32

void binary_standard_streams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
}

std::string make_private_folder() {
    char base[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof base, base);
    if (n == 0 || n > MAX_PATH) return "";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(base) + "rvorpex-lsp-" + std::to_string(random());
        if (::CreateDirectoryA(name.c_str(), nullptr)) return name;
    }
    return "";
}

ProgramRun run_program(const std::vector<std::string>&, const std::string&, int) {
    ProgramRun run;
    run.supported = false;
    return run;
}

#else

void binary_standard_streams() {}

std::string make_private_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rvorpex-lsp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

namespace {

// The child: its folder, empty standard input, both outputs into the pipe, then the
// program. Only async-signal-safe calls after fork.
[[noreturn]] void become_program(const std::vector<char*>& argv, const char* cwd, int out) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(cwd) == 0) ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Reads what the child writes until it closes the pipe or the deadline passes.
bool read_until(int fd, std::string& output, std::chrono::steady_clock::time_point deadline) {
    char block[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return true;
        if (ready <= 0) continue;
        ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) return true;
        if (output.size() < (1u << 20)) output.append(block, static_cast<std::size_t>(n));
    }
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& args, const std::string& cwd, int seconds) {
    ProgramRun run;
    if (args.empty()) return run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return run;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return run;
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        become_program(argv, cwd.c_str(), pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool ended = read_until(pipe_fds[0], run.output, deadline);
    ::close(pipe_fds[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        run.timed_out = true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127 && run.output.empty());
    return run;
}

#endif

void remove_folder(const std::string& folder) {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(fs::u8path(folder), ignored);
}

} // namespace platform
