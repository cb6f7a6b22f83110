// The platform layer on POSIX systems and on Windows: raw reads and writes in
// large blocks, file existence and identity, deletion, the process console.
// On Windows file names are narrow strings in the ANSI code page, "nul" is the
// system's null device, and the console text (CP866 bytes) is shown as CP866
// whatever code page the console window is set to. On POSIX systems the console
// text leaves in UTF-8 where the terminal expects it.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "charset/charset.h"
#include "platform/win32.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#endif

namespace platform {

namespace {

#ifdef _WIN32
using ssize = int;
int sys_open_read(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY); }
int sys_open_in_place(const char* name) {
    return ::_open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool sys_is_plain_file(int fd) {
    struct _stat64 st;
    return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
bool sys_empty(int fd) { return ::_chsize_s(fd, 0) == 0; }
ssize sys_read(int fd, void* p, std::size_t n) { return ::_read(fd, p, static_cast<unsigned>(n)); }
ssize sys_write(int fd, const void* p, std::size_t n) {
    return ::_write(fd, p, static_cast<unsigned>(n));
}
int sys_close(int fd) { return ::_close(fd); }
#else
using ssize = ssize_t;
// Files are opened without blocking, so that a named pipe with nobody at its other
// end reads as empty (or, for writing, fails) instead of hanging the run; blocking
// reads and writes are restored at once.
int blocking(int fd) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
int sys_open_read(const char* name) {
    return blocking(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}
int sys_open_in_place(const char* name) {
    return blocking(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
}
bool sys_is_plain_file(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
bool sys_empty(int fd) { return ::ftruncate(fd, 0) == 0; }
ssize sys_read(int fd, void* p, std::size_t n) { return ::read(fd, p, n); }
ssize sys_write(int fd, const void* p, std::size_t n) { return ::write(fd, p, n); }
int sys_close(int fd) { return ::close(fd); }
#endif

// A name the system can be given: one with a NUL byte inside (typed at a prompt)
// would reach the file named by its part before the NUL. No file has such a name.
bool names_a_file(const std::string& name) { return name.find('\0') == std::string::npos; }

// Reads until the count is met, the end is reached or an error occurs.
ssize read_retrying(int fd, void* p, std::size_t n) {
    for (;;) {
        ssize got = sys_read(fd, p, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        ssize done = sys_write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Names read as an empty file without opening anything: the empty name, and on
// systems without a null device of that name "nul" in any letter case. On Windows
// "nul" is opened as the system's own null device.
bool reads_as_empty(const std::string& name) {
    if (name.empty()) return true;
#ifdef _WIN32
    return false;
#else
    if (name.size() != 3) return false;
    return (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l';
#endif
}

void write_stdout(const char* bytes, std::size_t count) {
    write_all(1, reinterpret_cast<const unsigned char*>(bytes), count);
}

std::size_t read_stdin(char* bytes, std::size_t count) {
    ssize got = read_retrying(0, bytes, count);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

#ifdef _WIN32
// The code page of the console text: one byte is one character.
constexpr UINT CONSOLE_CODE_PAGE = 866;
constexpr std::size_t WIDE_BLOCK = 1024;

// The standard handles of the process, and whether each is a console window
// rather than a file or a pipe.
struct WindowsConsole {
    HANDLE out = INVALID_HANDLE_VALUE, in = INVALID_HANDLE_VALUE;
    bool out_is_console = false, in_is_console = false;
    bool in_ended = false;
};
WindowsConsole windows_console;

bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// A console window is given the text as wide characters, so that it shows CP866
// whatever code page the window is set to; a file or a pipe receives the bytes.
void console_write(void*, const char* bytes, std::size_t count) {
    if (!windows_console.out_is_console) return write_stdout(bytes, count);
    wchar_t wide[WIDE_BLOCK];
    while (count > 0) {
        int n = static_cast<int>(count < WIDE_BLOCK ? count : WIDE_BLOCK);
        int w = ::MultiByteToWideChar(CONSOLE_CODE_PAGE, 0, bytes, n, wide, int(WIDE_BLOCK));
        DWORD written = 0;
        if (w <= 0 || !::WriteConsoleW(windows_console.out, wide, DWORD(w), &written, nullptr))
            return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// What is typed in a console window arrives as CP866 bytes, whatever code page
// the window is set to; Ctrl-Z typed at the start of a line ends the input.
std::size_t console_read(void*, char* bytes, std::size_t count) {
    if (!windows_console.in_is_console) return read_stdin(bytes, count);
    if (windows_console.in_ended || count == 0) return 0;
    wchar_t wide[WIDE_BLOCK];
    DWORD got = 0;
    DWORD want = DWORD(count < WIDE_BLOCK ? count : WIDE_BLOCK);
    if (!::ReadConsoleW(windows_console.in, wide, want, &got, nullptr) || got == 0 ||
        wide[0] == 26) {
        windows_console.in_ended = true;
        return 0;
    }
    int n = ::WideCharToMultiByte(CONSOLE_CODE_PAGE, 0, wide, int(got), bytes, int(count), nullptr,
                                  nullptr);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}
#else
void console_write(void*, const char* bytes, std::size_t count) { write_stdout(bytes, count); }
std::size_t console_read(void*, char* bytes, std::size_t count) { return read_stdin(bytes, count); }

// Writes CP866 text as UTF-8, one byte at a time through the table of UTF-8 forms;
// as every CP866 byte is a character of its own, any split of the text converts alike.
void write_as_utf8(int fd, const char* bytes, std::size_t count) {
    char out[4096];
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view form = charset::utf8_of_cp866(static_cast<unsigned char>(bytes[k]));
        if (n + form.size() > sizeof out) {
            write_all(fd, reinterpret_cast<const unsigned char*>(out), n);
            n = 0;
        }
        for (char c : form) out[n++] = c;
    }
    write_all(fd, reinterpret_cast<const unsigned char*>(out), n);
}

void console_write_utf8(void*, const char* bytes, std::size_t count) {
    write_as_utf8(1, bytes, count);
}

// Compares a setting with a word of lower-case letters, digits and "-", letter case aside.
bool same_word(const char* setting, std::string_view word) {
    std::size_t k = 0;
    for (; setting[k] != 0; ++k) {
        char c = setting[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (k == word.size() || c != word[k]) return false;
    }
    return k == word.size();
}

// The encoding of the process console, and the setting it ignored.
struct ConsoleChoice {
    ConsoleEncoding encoding = ConsoleEncoding::CP866;
    std::string ignored;
};

ConsoleChoice choose_console() {
    ConsoleChoice choice;
    const char* setting = std::getenv("RVORPEX_CONSOLE");
    if (setting != nullptr && setting[0] != 0) {
        if (same_word(setting, "cp866")) return choice;
        if (same_word(setting, "utf-8")) {
            choice.encoding = ConsoleEncoding::UTF8;
            return choice;
        }
        choice.ignored = setting;
    }
    if (::isatty(1) && locale_is_utf8()) choice.encoding = ConsoleEncoding::UTF8;
    return choice;
}

const ConsoleChoice& console_choice() {
    static const ConsoleChoice choice = choose_console();
    return choice;
}
#endif

} // namespace

Console process_console() {
#ifdef _WIN32
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    windows_console = WindowsConsole{};
    windows_console.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    windows_console.in = ::GetStdHandle(STD_INPUT_HANDLE);
    windows_console.out_is_console = is_console(windows_console.out);
    windows_console.in_is_console = is_console(windows_console.in);
    return Console{console_write, console_read, nullptr, ConsoleEncoding::CP866};
#else
    // A reader of standard output that goes away must not kill the run and take the
    // Pascal file with it: a console write then fails, and failed console writes are
    // passed over like any other. A write past the file-size limit likewise fails
    // instead of ending the process, and is reported like any failed write.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    ConsoleEncoding encoding = console_choice().encoding;
    return Console{encoding == ConsoleEncoding::UTF8 ? console_write_utf8 : console_write,
                   console_read, nullptr, encoding};
#endif
}

std::string ignored_console_setting() {
#ifdef _WIN32
    return {};
#else
    return console_choice().ignored;
#endif
}

void write_standard_error(std::string_view text) {
#ifndef _WIN32
    if (console_choice().encoding == ConsoleEncoding::UTF8)
        return write_as_utf8(2, text.data(), text.size());
#endif
    write_all(2, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool locale_is_utf8() {
#ifdef _WIN32
    return false;
#else
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* set = ::nl_langinfo(CODESET);
        return set != nullptr && (same_word(set, "utf-8") || same_word(set, "utf8"));
    }();
    return utf8;
#endif
}

// ---------------------------------------------------------------- prompts

bool PromptReader::fill() {
    if (ended_) return false;
    pos_ = 0;
    len_ = console_.read ? console_.read(console_.context, block_, sizeof block_) : 0;
    if (len_ == 0) ended_ = true;
    return len_ > 0;
}

std::string PromptReader::read_line() {
    std::string answer;
    bool cr_pending = false; // a CR is held back until we know whether LF follows
    for (;;) {
        if (pos_ == len_ && !fill()) break;
        char c = block_[pos_++];
        if (c == '\n') {
            cr_pending = false;
            break;
        }
        if (cr_pending && answer.size() < 255) answer.push_back('\r');
        cr_pending = c == '\r';
        if (!cr_pending && answer.size() < 255) answer.push_back(c);
    }
    if (cr_pending && answer.size() < 255) answer.push_back('\r');
    return answer;
}

// ---------------------------------------------------------------- reading

bool TextIn::open(const std::string& name) {
    close();
    failed_ = false;
    name_ = name;
    if (reads_as_empty(name)) {
        open_empty();
        return true;
    }
    int fd = names_a_file(name) ? sys_open_read(name.c_str()) : -1;
    if (fd < 0) return false;
    handle_ = fd;
    ended_ = false;
    return true;
}

void TextIn::open_empty() {
    close();
    pos_ = len_ = 0;
    ended_ = true;
}

void TextIn::close() {
    if (handle_ >= 0) sys_close(static_cast<int>(handle_));
    handle_ = -1;
    pos_ = len_ = 0;
    ended_ = true;
}

bool TextIn::refill() {
    pos_ = len_ = 0;
    if (ended_) return false;
    ssize got = read_retrying(static_cast<int>(handle_), block_, BLOCK);
    if (got <= 0) {
        if (got < 0) failed_ = true;
        ended_ = true;
        return false;
    }
    len_ = static_cast<std::size_t>(got);
    // Ctrl-Z ends the file: keep what stands before it and read no further.
    if (const void* z = std::memchr(block_, 26, len_)) {
        len_ = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - block_);
        ended_ = true;
        if (len_ == 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------- output files

namespace {

// How an output reaches its final name, decided by what stands there now.
enum class Destination {
    IN_PLACE, // a device, a pipe, a terminal, a folder, a file with other hard links:
              // opened and written as it is
    NEW,      // nothing yet: written beside it and moved into place
    REPLACE,  // a plain file: written beside it, then kept or replaced
};

struct Plan {
    Destination how = Destination::IN_PLACE;
    std::string final_name; // symbolic links followed
};

// The part of a path up to and including its last separator ("" when none).
std::string folder_of(const std::string& path) {
#ifdef _WIN32
    std::size_t cut = path.find_last_of("\\/:");
#else
    std::size_t cut = path.rfind('/');
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Longest file name kept from the final name inside a temporary name, so that the
// temporary name stays within the 255 bytes a folder entry may have.
constexpr std::size_t KEPT_NAME = 255 - 12;
constexpr std::string_view NAME_LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int NAME_ATTEMPTS = 100;

// Six letters or digits that differ from process to process and from call to call.
std::string unique_letters() {
    static std::uint64_t calls = 0;
#ifdef _WIN32
    std::uint64_t process = ::GetCurrentProcessId();
    std::uint64_t clock = ::GetTickCount64();
#else
    std::uint64_t process = static_cast<std::uint64_t>(::getpid());
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t clock = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(now.tv_nsec);
#endif
    // One round of a 64-bit mixer (SplitMix64) over the three sources.
    std::uint64_t z = process * 0x9E3779B97F4A7C15u ^ clock ^ ++calls * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    std::string letters;
    for (int k = 0; k < 6; ++k, z /= NAME_LETTERS.size())
        letters.push_back(NAME_LETTERS[z % NAME_LETTERS.size()]);
    return letters;
}

// ".NAME.XXXXXX.tmp" in the folder of the final name.
std::string temporary_name(const std::string& final_name) {
    std::string folder = folder_of(final_name);
    std::string name = final_name.substr(folder.size(), KEPT_NAME);
    return folder + "." + name + "." + unique_letters() + ".tmp";
}

#ifdef _WIN32

// A run ended from outside on Windows cannot remove its temporary files (they are
// open, and open files cannot be deleted there): no slots, nothing to hold back.
struct SignalsHeld {
    ~SignalsHeld() {}
};
int claim_cleanup_slot(const std::string&) { return -1; }
void release_cleanup_slot(int) {}

// Device names ("nul.chg", "con", "com1") pass the attribute test on Windows: the
// system turns them into paths of the device namespace, which hold no files.
bool is_device_name(const std::string& name) {
    char full[MAX_PATH + 1];
    DWORD n = ::GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    return n > 4 && n < sizeof full && std::strncmp(full, "\\\\.\\", 4) == 0;
}

// The full name of the file a name leads to, symbolic links (reparse points, and
// under Wine the links of the host) followed; "" when it cannot be told.
std::string final_path_of(const std::string& name) {
    HANDLE h =
        ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char path[MAX_PATH + 16];
    DWORD n = ::GetFinalPathNameByHandleA(h, path, sizeof path, FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    if (n == 0 || n >= sizeof path) return {};
    std::string full(path, n);
    if (full.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + full.substr(8);
    if (full.rfind("\\\\?\\", 0) == 0) return full.substr(4);
    return full;
}

// The number of names of an existing file; 0 when it cannot be told.
DWORD link_count(const std::string& name) {
    HANDLE h =
        ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok ? info.nNumberOfLinks : 0;
}

Plan plan_output(const std::string& name) {
    if (is_device_name(name)) return {};
    DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {Destination::NEW, name};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    std::string target = final_path_of(name);
    if (target.empty() || link_count(target) != 1) return {};
    return {Destination::REPLACE, target};
}

bool opens_for_writing(const std::string& name) {
    int fd = ::_open(name.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return false;
    ::_close(fd);
    return true;
}

int create_exclusive(const std::string& name) {
    return ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// The replacement gets the attributes a new file gets.
bool take_over_owner_and_mode(int, const std::string&) { return true; }

bool move_over(const std::string& from, const std::string& to) {
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// The last part of a name as the system keeps it (trailing dots and blanks dropped).
std::string entry_name_of(const std::string& name) {
    char full[MAX_PATH + 1];
    char* part = nullptr;
    DWORD n = ::GetFullPathNameA(name.c_str(), sizeof full, full, &part);
    return n == 0 || n >= sizeof full || part == nullptr ? std::string() : std::string(part);
}

// True when two names, which may not exist yet, are one entry of one folder: the
// folders are one, and the names differ at most in letter case.
bool same_entry(const std::string& a, const std::string& b) {
    std::string fa = folder_of(a), fb = folder_of(b);
    if (!same_file(fa.empty() ? "." : fa, fb.empty() ? "." : fb)) return false;
    std::string ea = entry_name_of(a), eb = entry_name_of(b);
    return !ea.empty() &&
           ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, ea.c_str(), int(ea.size()),
                            eb.c_str(), int(eb.size())) == CSTR_EQUAL;
}

// Deletes a name that holds a plain file, not a link; a folder or a device stays.
void delete_plain_file(const std::string& name) {
    DWORD attributes = ::GetFileAttributesA(name.c_str());
    constexpr DWORD NOT_PLAIN = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & NOT_PLAIN) && !is_device_name(name))
        ::_unlink(name.c_str());
}

#else

// ---- cleanup on signals

// The temporary files of the process, where a signal handler can find them: fixed
// arrays, since the handler may neither allocate nor take a lock.
constexpr int CLEANUP_SLOTS = 8;
constexpr std::size_t CLEANUP_PATH = 4096;
struct CleanupSlot {
    volatile std::sig_atomic_t live;
    char path[CLEANUP_PATH];
};
CleanupSlot cleanup_slots[CLEANUP_SLOTS];

// The signals that end the process by default and come from outside it: a request to
// stop (from kill, a terminal or a closed session), a timer, the end of the CPU time
// allowed; a pipe whose reader has gone and a write past the file-size limit where
// the host has not ignored them, as the process console does. Each removes the
// temporary files before the process dies of it. The faults of the process itself
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are left alone: after
// one, its memory, the list of names included, cannot be trusted.
constexpr int CLEANUP_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef __linux__
    SIGIO,     SIGPWR, // these two end the process by default only on Linux
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The cleanup signals as a set: the list above and every real-time signal.
sigset_t cleanup_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CLEANUP_SIGNALS) sigaddset(&set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
    return set;
}

const sigset_t& cleanup_signals() {
    static const sigset_t set = cleanup_signal_set();
    return set;
}

// Removes the temporary files, then ends the process by the same signal. Only
// async-signal-safe calls: unlink, sigaction, raise.
extern "C" void remove_temporaries_and_die(int signal_number) {
    for (const CleanupSlot& slot : cleanup_slots)
        if (slot.live) ::unlink(slot.path);
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal_number, &plain, nullptr);
    ::raise(signal_number); // delivered as soon as this handler returns
}

// Installed once, for each signal that still has its default action: one that the
// process ignores, or that its host handles, is left alone.
void install_cleanup_on_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction cleanup = {};
    cleanup.sa_handler = remove_temporaries_and_die;
    cleanup.sa_mask = cleanup_signals();
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&cleanup_signals(), s) != 1) continue;
        struct sigaction current;
        if (::sigaction(s, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        ::sigaction(s, &cleanup, nullptr);
    }
}

// Holds back the cleanup signals while a temporary file comes or goes, so that a
// handler never sees a file that is not yet or no longer listed.
class SignalsHeld {
  public:
    SignalsHeld() { ::sigprocmask(SIG_BLOCK, &cleanup_signals(), &before_); }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};

// Lists a temporary file for the handler; -1 when its name is too long or every
// slot is taken (the file is then written all the same, unlisted).
int claim_cleanup_slot(const std::string& path) {
    if (path.size() >= CLEANUP_PATH) return -1;
    install_cleanup_on_signals();
    for (int k = 0; k < CLEANUP_SLOTS; ++k) {
        CleanupSlot& slot = cleanup_slots[k];
        if (slot.live) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.live = 1;
        return k;
    }
    return -1;
}

void release_cleanup_slot(int k) {
    if (k >= 0) cleanup_slots[k].live = 0;
}

// ---- what stands at the final name

// The name a chain of symbolic links ends at (the name itself when it is no
// link); "" for a loop or an unreadable link.
std::string follow_links(std::string path) {
    constexpr int MAX_HOPS = 40;
    for (int hops = 0; hops < MAX_HOPS; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[CLEANUP_PATH];
        ssize n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
        std::string link(target, static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : folder_of(path) + link;
    }
    return {};
}

Plan plan_output(const std::string& name) {
    std::string target = follow_links(name);
    if (target.empty()) return {};
    struct stat st;
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? Plan{Destination::NEW, target} : Plan{};
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return {};
    return {Destination::REPLACE, target};
}

bool opens_for_writing(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int create_exclusive(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Gives the replacement the owner, group and permissions of the file it replaces,
// as writing that file in place would have kept them; false when they cannot be
// given.
bool take_over_owner_and_mode(int fd, const std::string& old_name) {
    struct stat old_st, new_st;
    if (::stat(old_name.c_str(), &old_st) != 0 || ::fstat(fd, &new_st) != 0) return false;
    if ((old_st.st_uid != new_st.st_uid || old_st.st_gid != new_st.st_gid) &&
        ::fchown(fd, old_st.st_uid, old_st.st_gid) != 0)
        return false;
    return ::fchmod(fd, old_st.st_mode & 0777) == 0;
}

bool move_over(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// True when two names, which may not exist yet, are one entry of one folder.
bool same_entry(const std::string& a, const std::string& b) {
    std::string fa = folder_of(a), fb = folder_of(b);
    return a.compare(fa.size(), std::string::npos, b, fb.size()) == 0 &&
           same_file(fa.empty() ? "." : fa, fb.empty() ? "." : fb);
}

// Deletes a name that holds a plain file, not a link; anything else stays.
void delete_plain_file(const std::string& name) {
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.c_str());
}

#endif

int open_for_comparing(const std::string& name) {
#ifdef _WIN32
    return ::_open(name.c_str(), _O_RDONLY | _O_BINARY);
#else
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

std::uint64_t size_of(int fd) {
#ifdef _WIN32
    struct _stat64 st;
    return ::_fstat64(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#else
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#endif
}

// Reads until the count is met or the file ends; the count read, or -1.
ssize read_fully(int fd, unsigned char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize part = read_retrying(fd, p + got, n - got);
        if (part < 0) return -1;
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return static_cast<ssize>(got);
}

} // namespace

bool TextOut::create(const std::string& name) {
    close();
    failed_ = false;
    len_ = 0;
    if (!names_a_file(name)) return false;
    Plan plan = plan_output(name);
    bool replacing = plan.how == Destination::REPLACE;
    if (replacing && !opens_for_writing(plan.final_name)) return false;
    if (plan.how != Destination::IN_PLACE && open_beside(plan.final_name, replacing)) {
        replacing_ = replacing;
        if (replacing) {
            old_ = open_for_comparing(final_);
            compared_ = 0;
        }
        return true;
    }
    return open_in_place(name);
}

void TextOut::open_to(ByteConsumer& consumer) {
    close();
    failed_ = false;
    len_ = 0;
    consumer_ = &consumer;
}

// Opens the file itself. A plain file keeps its old bytes until the first write or
// the close, so that a run that ends before either leaves it as it was.
bool TextOut::open_in_place(const std::string& name) {
    int fd = sys_open_in_place(name.c_str());
    if (fd < 0) return false;
    handle_ = fd;
    old_bytes_left_ = sys_is_plain_file(fd);
    return true;
}

// Empties a plain file written in place, once, before its first bytes.
void TextOut::drop_old_bytes() {
    old_bytes_left_ = false;
    if (!sys_empty(static_cast<int>(handle_))) failed_ = true;
}

// Creates the temporary file beside the final name; false when none can be made
// (a folder that cannot be written to, a name too long), or when the replacement
// of an old file could not keep its owner and permissions.
bool TextOut::open_beside(const std::string& final_name, bool replacing) {
    if (folder_of(final_name).size() == final_name.size()) return false;
    SignalsHeld held;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = temporary_name(final_name);
        int fd = create_exclusive(name);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        if (replacing && !take_over_owner_and_mode(fd, final_name)) {
            sys_close(fd);
            delete_file(name);
            return false;
        }
        handle_ = fd;
        temporary_ = name;
        final_ = final_name;
        cleanup_slot_ = claim_cleanup_slot(name);
        return true;
    }
    return false;
}

bool TextOut::ends_up_as(const std::string& name) const {
    if (temporary_.empty() || !names_a_file(name)) return false;
    std::string target = plan_output(name).final_name;
    return !target.empty() && same_entry(target, final_);
}

void TextOut::write(const unsigned char* bytes, std::size_t count) {
    if (len_ + count > sizeof block_) flush();
    if (count >= sizeof block_) {
        send(bytes, count);
        return;
    }
    std::memcpy(block_ + len_, bytes, count);
    len_ += count;
}

bool TextOut::flush() {
    // Emptied first: a consumer that ends the run is not offered the same bytes again.
    std::size_t count = len_;
    len_ = 0;
    if (count > 0) send(block_, count);
    return !failed_;
}

// Writes to the file, and compares with the old file while the two still agree.
void TextOut::send(const unsigned char* bytes, std::size_t count) {
    if (consumer_ != nullptr) return consumer_->take(bytes, count);
    if (handle_ < 0 || failed_) return;
    if (old_bytes_left_) drop_old_bytes();
    if (failed_) return;
    if (!write_all(static_cast<int>(handle_), bytes, count)) failed_ = true;
    if (old_ >= 0) compare_with_old(bytes, count);
}

void TextOut::compare_with_old(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t n = count < sizeof old_block_ ? count : sizeof old_block_;
        if (read_fully(static_cast<int>(old_), old_block_, n) != static_cast<ssize>(n) ||
            std::memcmp(old_block_, bytes, n) != 0)
            return forget_old_file();
        compared_ += n;
        bytes += n;
        count -= n;
    }
}

// True when the old file holds nothing beyond the bytes that matched.
bool TextOut::old_file_ends_here() {
    if (old_ < 0) return false;
    unsigned char probe;
    return compared_ == size_of(static_cast<int>(old_)) &&
           read_fully(static_cast<int>(old_), &probe, 1) == 0;
}

void TextOut::forget_old_file() {
    if (old_ >= 0) sys_close(static_cast<int>(old_));
    old_ = -1;
}

bool TextOut::close() {
    if (consumer_ != nullptr) {
        flush();
        consumer_ = nullptr;
    }
    if (handle_ < 0) return !failed_;
    flush();
    if (old_bytes_left_ && !failed_) drop_old_bytes();
    if (sys_close(static_cast<int>(handle_)) != 0) failed_ = true;
    handle_ = -1;
    if (!temporary_.empty()) put_in_place();
    return !failed_;
}

void TextOut::discard() {
    len_ = 0;
    consumer_ = nullptr;
    if (handle_ < 0) return;
    old_bytes_left_ = false;
    sys_close(static_cast<int>(handle_));
    handle_ = -1;
    forget_old_file();
    if (temporary_.empty()) return;
    SignalsHeld held;
    delete_file(temporary_);
    forget_temporary();
}

bool TextOut::drop() {
    if (consumer_ != nullptr) return close();
    if (handle_ < 0) return !failed_;
    if (temporary_.empty()) return close();
    std::string old_file = replacing_ ? final_ : std::string();
    discard();
    if (!old_file.empty()) delete_plain_file(old_file);
    return true;
}

// The end of a file written beside its final name: the old file is kept when the
// bytes are the same, or when a write failed (a torn file replaces nothing);
// otherwise the new file takes its place in one step.
void TextOut::put_in_place() {
    bool same = old_file_ends_here();
    forget_old_file();
    SignalsHeld held;
    bool keep_old = failed_ || same;
    if (keep_old || !move_over(temporary_, final_)) {
        delete_file(temporary_);
        if (!keep_old) failed_ = true;
    }
    forget_temporary();
}

// Forgets the temporary file, moved or deleted; called with the signals held.
void TextOut::forget_temporary() {
    release_cleanup_slot(cleanup_slot_);
    cleanup_slot_ = -1;
    temporary_.clear();
    final_.clear();
    replacing_ = false;
}

// ---------------------------------------------------------------- names

bool file_exists(const std::string& name) {
    if (!names_a_file(name)) return false;
#ifdef _WIN32
    DWORD attributes = ::GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !is_device_name(name);
#else
    // Only a regular file, after links are followed: a device, a named pipe or a socket
    // holds no text to read (/dev/zero would never end).
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool anything_exists(const std::string& name) {
    if (!names_a_file(name)) return false;
#ifdef _WIN32
    return ::GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES || is_device_name(name);
#else
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
#endif
}

bool same_file(const std::string& a, const std::string& b) {
    if (!names_a_file(a) || !names_a_file(b)) return false;
#ifdef _WIN32
    auto identify = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h =
            ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!identify(a, ia) || !identify(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
#else
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

void delete_file(const std::string& name) {
    if (!names_a_file(name)) return;
#ifdef _WIN32
    ::_unlink(name.c_str());
#else
    ::unlink(name.c_str());
#endif
}

// ---------------------------------------------------------------- scratch files

namespace {

constexpr int SCRATCH_ATTEMPTS = 100;

// The system's temporary folder, with its separator at the end.
std::string temporary_folder() {
#ifdef _WIN32
    char path[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof path, path);
    return n > 0 && n <= MAX_PATH ? std::string(path, n) : std::string(".\\");
#else
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    return folder.back() == '/' ? folder : folder + "/";
#endif
}

} // namespace

bool ScratchFile::create() {
    close();
    failed_ = false;
    std::string folder = temporary_folder();
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; ++attempt) {
        std::string name = folder + "rvorpex." + unique_letters() + ".tmp";
#ifdef _WIN32
        int fd = ::_open(name.c_str(),
                         _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED,
                         _S_IREAD | _S_IWRITE);
#else
        int fd;
        {
            // The name is gone before a signal could leave the file behind.
            SignalsHeld held;
            fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (fd >= 0) ::unlink(name.c_str());
        }
#endif
        if (fd >= 0) {
            handle_ = fd;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ScratchFile::write(const char* bytes, std::size_t count) {
    if (handle_ < 0 || failed_) return false;
    failed_ =
        !write_all(static_cast<int>(handle_), reinterpret_cast<const unsigned char*>(bytes), count);
    return !failed_;
}

bool ScratchFile::rewind() {
    if (handle_ < 0 || failed_) return false;
#ifdef _WIN32
    return ::_lseeki64(static_cast<int>(handle_), 0, SEEK_SET) == 0;
#else
    return ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0;
#endif
}

std::size_t ScratchFile::read(char* bytes, std::size_t count) {
    if (handle_ < 0) return 0;
    ssize got = read_retrying(static_cast<int>(handle_), bytes, count);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void ScratchFile::close() {
    if (handle_ >= 0) sys_close(static_cast<int>(handle_));
    handle_ = -1;
}

} // namespace platform
