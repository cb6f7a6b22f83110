// The platform layer on POSIX systems and on Windows: raw reads and writes in
// large blocks, file existence and identity, deletion, the process console.
// On Windows file names are narrow strings in the ANSI code page, "nul" is the
// system's null device, and the console text (CP866 bytes) is shown as CP866
// whatever code page the console window is set to.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>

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
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifdef _WIN32
using ssize = int;
int sys_open_read(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY); }
int sys_create(const char* name) {
    return ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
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
int sys_create(const char* name) {
    return blocking(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
}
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
#else
    // A reader of standard output that goes away must not kill the run and take the
    // Pascal file with it: a console write then fails, and failed console writes are
    // passed over like any other.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    return Console{console_write, console_read, nullptr};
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

// ---------------------------------------------------------------- writing

bool TextOut::create(const std::string& name) {
    close();
    failed_ = false;
    len_ = 0;
    int fd = names_a_file(name) ? sys_create(name.c_str()) : -1;
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

void TextOut::write(const unsigned char* bytes, std::size_t count) {
    if (len_ + count > sizeof block_) flush();
    if (count >= sizeof block_) {
        if (handle_ >= 0 && !failed_ && !write_all(static_cast<int>(handle_), bytes, count))
            failed_ = true;
        return;
    }
    std::memcpy(block_ + len_, bytes, count);
    len_ += count;
}

bool TextOut::flush() {
    if (handle_ >= 0 && len_ > 0 && !failed_ && !write_all(static_cast<int>(handle_), block_, len_))
        failed_ = true;
    len_ = 0;
    return !failed_;
}

bool TextOut::close() {
    if (handle_ < 0) return !failed_;
    flush();
    if (sys_close(static_cast<int>(handle_)) != 0) failed_ = true;
    handle_ = -1;
    return !failed_;
}

// ---------------------------------------------------------------- names

#ifdef _WIN32
// Device names ("nul.chg", "con", "com1") pass the attribute test on Windows: the
// system turns them into paths of the device namespace, which hold no files.
bool is_device_name(const std::string& name) {
    char full[MAX_PATH + 1];
    DWORD n = ::GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    return n > 4 && n < sizeof full && std::strncmp(full, "\\\\.\\", 4) == 0;
}
#endif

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

} // namespace platform
