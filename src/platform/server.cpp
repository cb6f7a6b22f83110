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
#include "platform/win32.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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

namespace {

std::wstring widen(const std::string& s, UINT code_page) {
    if (s.empty()) return std::wstring();
    int n = ::MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Appends one argument to a command line so that the C runtime's parser reads it
// back as it stands: quoted when it holds a blank or a quote, a quote escaped, and
// the backslashes before a quote (or before the closing one) doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

bool is_file(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The file a program name stands for, ".exe" added when it has no extension; ""
// when there is none.
std::wstring existing_program(const std::wstring& path) {
    std::wstring name = path.substr(path.find_last_of(L"\\/:") + 1);
    std::wstring file = name.find(L'.') == std::wstring::npos ? path + L".exe" : path;
    return is_file(file) ? file : std::wstring();
}

// The program as CreateProcess needs it: a name with a folder as it stands, a bare
// name in the absolute folders of PATH only. Never the current folder or the
// server's own, as the system's own search would: a workspace cannot plant a
// compiler there.
std::wstring program_path(const std::wstring& name) {
    if (name.empty()) return std::wstring();
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return existing_program(name);
    DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(n, L'\0');
    if (n == 0 || ::GetEnvironmentVariableW(L"PATH", path.data(), n) >= n) return std::wstring();
    path.resize(n - 1);
    for (std::size_t from = 0; from <= path.size();) {
        std::size_t end = std::min(path.find(L';', from), path.size());
        std::wstring folder = path.substr(from, end - from);
        from = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!fs::path(folder).is_absolute()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        std::wstring found = existing_program(folder + name);
        if (!found.empty()) return found;
    }
    return std::wstring();
}

// Handles closed on every way out.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { close(); }
    void close() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
};

// Reads what the program writes until every writer has closed the pipe or the
// deadline passes. An anonymous pipe cannot be waited on, so it is looked at often.
bool read_until(HANDLE pipe, std::string& output, std::chrono::steady_clock::time_point deadline) {
    char block[4096];
    for (;;) {
        DWORD ready = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr)) return true;
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            ::Sleep(10);
            continue;
        }
        DWORD n = 0;
        if (!::ReadFile(pipe, block, sizeof block, &n, nullptr) || n == 0) return true;
        if (output.size() < (1u << 20)) output.append(block, n);
    }
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& args, const std::string& cwd, int seconds) {
    ProgramRun run;
    if (args.empty()) return run;
    std::wstring program = program_path(widen(args[0], CP_UTF8));
    if (program.empty()) return run;
    std::wstring line;
    for (const std::string& a : args) append_argument(line, widen(a, CP_UTF8));
    std::wstring folder = widen(cwd, CP_ACP);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end, write_end, nul;
    if (!::CreatePipe(&read_end.h, &write_end.h, &inherited, 0)) return run;
    ::SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
    nul.h = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.h;
    startup.hStdOutput = write_end.h;
    startup.hStdError = write_end.h;

    // The program and whatever it starts belong to one job, killed whole at the deadline.
    Handle job;
    job.h = ::CreateJobObjectW(nullptr, nullptr);
    if (job.h) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &child))
        return run;
    Handle process, thread;
    process.h = child.hProcess;
    thread.h = child.hThread;
    if (job.h) ::AssignProcessToJobObject(job.h, process.h);
    ::ResumeThread(thread.h);
    run.started = true;
    write_end.close(); // the pipe ends when the program and its children close theirs

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool ended = read_until(read_end.h, run.output, deadline);
    if (ended) {
        // It may go on after closing its output: it still ends by the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        DWORD wait = static_cast<DWORD>(std::max<long long>(left.count(), 0));
        ended = ::WaitForSingleObject(process.h, wait) == WAIT_OBJECT_0;
    }
    if (!ended) {
        if (job.h)
            ::TerminateJobObject(job.h, 1);
        else
            ::TerminateProcess(process.h, 1);
        run.timed_out = true;
        ::WaitForSingleObject(process.h, INFINITE);
    }
    DWORD code = 0;
    run.exit_code = ::GetExitCodeProcess(process.h, &code) ? static_cast<int>(code) : -1;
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

// The child: a process group of its own (killed whole at the deadline, with what the
// program starts), its folder, empty standard input, both outputs into the pipe,
// then the program. Only async-signal-safe calls after fork.
[[noreturn]] void become_program(const std::vector<char*>& argv, const char* cwd, int out) {
    ::setpgid(0, 0);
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
    ::setpgid(child, child); // as the child does: whichever comes first
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool ended = read_until(pipe_fds[0], run.output, deadline);
    ::close(pipe_fds[0]);
    if (!ended) {
        if (::kill(-child, SIGKILL) != 0) ::kill(child, SIGKILL);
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
    if (!folder.empty()) fs::remove_all(fs::path(folder), ignored);
}

} // namespace platform
