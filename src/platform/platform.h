// The platform layer: console, standard input, text files and file names.
// Everything the program needs from the operating system passes through here;
// system headers are included only by platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The character set of the terminal behind a console.
enum class ConsoleEncoding : unsigned char { CP866, UTF8 };

// Where the console text of one run goes and where prompt answers come from.
// A run is given one of these, so a test can run the program in-process.
struct Console {
    // Takes the program's text, always CP866 bytes.
    void (*write)(void* context, const char* bytes, std::size_t count);
    // Fills up to `count` bytes; returns 0 at the end of standard input.
    std::size_t (*read)(void* context, char* bytes, std::size_t count);
    void* context;
    // What the terminal shows and sends, and so the encoding of prompt answers. The
    // process console on a UTF-8 terminal converts the CP866 text it is given as the
    // bytes leave; a console of strings keeps them as they are.
    ConsoleEncoding encoding = ConsoleEncoding::CP866;
};

// The console of the process: standard output and standard input. On Windows the
// text is CP866 (shown as such in a console window). On POSIX systems it is UTF-8
// when RVORPEX_CONSOLE is "utf-8", or when that is not set, standard output is a
// terminal and the locale's character set is UTF-8; otherwise, and whenever
// RVORPEX_CONSOLE is "cp866", it is the CP866 bytes as they are. Decided once a process.
// On POSIX systems it also ignores SIGPIPE and SIGXFSZ for the whole process, so that
// writing to a pipe whose reader has gone, or past the limit of a file's size, is a
// failed write and not the end of the process.
Console process_console();
// The value of RVORPEX_CONSOLE when process_console() ignored it, being neither
// "cp866" nor "utf-8" in any letter case; empty otherwise (always on Windows).
std::string ignored_console_setting();
// Writes console text (CP866) to standard error, converted as the process console's.
void write_standard_error(std::string_view text);
// True when the locale of the process (LC_CTYPE from the environment) has the
// character set UTF-8; never on Windows, whose file names are in the ANSI code page.
bool locale_is_utf8();

// Reading prompt answers: a block-buffered view of standard input, kept for one run.
class PromptReader {
  public:
    explicit PromptReader(Console console) : console_(console) {}
    // One line of standard input: its first 255 bytes, the line end (LF, or CR LF) left out,
    // nothing else trimmed. At the end of the input the answer is empty.
    std::string read_line();

  private:
    bool fill();
    Console console_;
    char block_[4096];
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

// A text file opened for reading, read in large blocks.
// Ctrl-Z (code 26) ends the input: nothing after it is delivered.
class TextIn {
  public:
    static constexpr std::size_t BLOCK = 1 << 16;
    TextIn() = default;
    TextIn(const TextIn&) = delete;
    TextIn& operator=(const TextIn&) = delete;
    ~TextIn() { close(); }

    // Opens a file; "nul" in any letter case (the null device on Windows) and an empty
    // name read as an empty file.
    bool open(const std::string& name);
    // Makes this an empty file without opening anything.
    void open_empty();
    void close();
    bool read_failed() const { return failed_; }
    const std::string& name() const { return name_; } // as given to open()

    // The bytes not yet taken, refilled when they run out. Returns false at the end.
    bool available() { return pos_ < len_ || refill(); }
    const unsigned char* data() const { return block_ + pos_; }
    std::size_t size() const { return len_ - pos_; }
    void advance(std::size_t count) { pos_ += count; }

  private:
    bool refill();
    std::intptr_t handle_ = -1;
    std::string name_;
    unsigned char block_[BLOCK];
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = true;
    bool failed_ = false;
};

// A text file opened for writing, buffered; lines end with CR LF.
//
// A plain file is written beside its final name, into a temporary file of the same
// folder (".NAME.XXXXXX.tmp"), and put in place when it is closed: when its bytes
// equal those of the file already there, the old file is kept untouched, date
// included; otherwise the new file replaces it in one atomic step. A symbolic link
// is followed to the file it names, which is the one replaced. Devices, named
// pipes, terminals and files with other hard links are written in place, as is
// any file whose temporary file cannot be made; a plain file written in place loses
// its old bytes only at the first write or at the close. A file whose writes fail
// never replaces the old one. On POSIX systems every signal that ends the process by
// default and comes from outside it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
// SIGUSR1...) removes the temporary files of the process before ending it.
// What a TextOut hands its bytes to instead of a file: a view that reads the text
// as it is written, block by block, and keeps none of it unless it wants to.
class ByteConsumer {
  public:
    virtual void take(const unsigned char* bytes, std::size_t count) = 0;

  protected:
    ~ByteConsumer() = default;
};

class TextOut {
  public:
    static constexpr std::size_t BLOCK = 1 << 16;
    TextOut() = default;
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { close(); }

    // Opens the file for writing from its start; false when it cannot be written.
    bool create(const std::string& name);
    // Opens the text for writing to `consumer` instead of a file, until closed.
    void open_to(ByteConsumer& consumer);
    bool is_open() const { return handle_ >= 0 || consumer_ != nullptr; }
    void put(unsigned char byte) {
        if (len_ == sizeof block_) flush();
        block_[len_++] = byte;
    }
    void write(const unsigned char* bytes, std::size_t count);
    void end_line() {
        put('\r');
        put('\n');
    }
    // True when the file, now written beside its final name, is to be put under
    // `name` (another spelling of that name, or a link to it), where no file stands
    // yet to tell so.
    bool ends_up_as(const std::string& name) const;
    // Writes out what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // Flushes, closes and puts the file in place; false when a write, the close or
    // the move failed, in which case the file that was there before stays as it was.
    bool close();
    // Closes without putting anything in place: the temporary file is deleted, and a
    // file written in place keeps whatever it held before the first write.
    void discard();
    // Closes and takes the output away. A file written beside its final name is
    // discarded, and the plain file that stood under that name (links followed, the
    // links themselves kept) is deleted. A file written in place (a device, a pipe, a
    // file with other hard links) is never deleted: it is closed as by close(), whose
    // result this is.
    bool drop();

  private:
    bool open_in_place(const std::string& name);
    void drop_old_bytes();
    bool open_beside(const std::string& final_name, bool replacing);
    void send(const unsigned char* bytes, std::size_t count);
    void compare_with_old(const unsigned char* bytes, std::size_t count);
    bool old_file_ends_here();
    void put_in_place();
    void forget_temporary();
    void forget_old_file();

    std::intptr_t handle_ = -1;
    ByteConsumer* consumer_ = nullptr;
    unsigned char block_[BLOCK];
    std::size_t len_ = 0;
    bool failed_ = false;
    bool old_bytes_left_ = false; // a plain file written in place, not yet emptied
    // Writing beside the final name: the temporary file and the final name (links
    // followed), both empty when writing in place; the old file, open for reading
    // while everything written so far equals its first `compared_` bytes.
    std::string temporary_, final_;
    bool replacing_ = false; // a plain file stood under the final name
    int cleanup_slot_ = -1;  // where a signal finds the temporary file's name
    std::intptr_t old_ = -1;
    std::uint64_t compared_ = 0;
    unsigned char old_block_[BLOCK];
};

// A private temporary file that holds bytes for a later reading, read back from its
// start. It has no name anyone can reach once it is made (removed at once on POSIX
// systems, deleted on close on Windows), so it is gone on every way out of the
// process, a signal or a crash included. It lies in the system's temporary folder.
class ScratchFile {
  public:
    ScratchFile() = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { close(); }

    // Makes the file; false when none can be made.
    bool create();
    // Appends bytes; false once a write has failed.
    bool write(const char* bytes, std::size_t count);
    // Goes back to the start for reading; false when that fails.
    bool rewind();
    // Fills up to `count` bytes from the reading position; 0 at the end or on failure.
    std::size_t read(char* bytes, std::size_t count);
    void close();

  private:
    std::intptr_t handle_ = -1;
    bool failed_ = false;
};

// File names. A name with a NUL byte inside names no file: it is never found, opened,
// created or deleted.

// True when a file of that name exists that can hold text: on POSIX systems a regular
// file after links are followed; on Windows anything but a directory or a device.
bool file_exists(const std::string& name);
// True when anything of that name exists: a file, a folder, a device.
bool anything_exists(const std::string& name);
// True when both names exist and lead to the same file (same device and file id).
bool same_file(const std::string& a, const std::string& b);
// Removes a file; a failure goes unnoticed.
void delete_file(const std::string& name);

} // namespace platform

// ---------------------------------------------------------------- the language server
// Defined in platform/server.cpp, which only rvorpex-lsp links.

namespace platform {

// Standard input and output carry bytes as they are (binary mode on Windows).
void binary_standard_streams();
// A new folder only this user may enter, in the system's temporary folder; "" when
// none could be made. Its name is in the encoding the core opens files with (the
// ANSI code page on Windows).
std::string make_private_folder();
// Removes a folder with the files directly inside it; failures go unnoticed.
void remove_folder(const std::string& folder);

// What a program run by run_program did.
struct ProgramRun {
    bool started = false;   // false: the program was not found or could not be run
    bool timed_out = false; // killed after the time limit
    int exit_code = -1;
    std::string output; // standard output and standard error together
};
// Runs `args[0]` (looked up in PATH) with the other arguments in folder `cwd`, without
// a shell, its standard input empty; killed after `seconds`, with what it started
// on Windows. The arguments are UTF-8 and `cwd` is named as make_private_folder
// names it; on POSIX systems all are bytes passed on as they are.
ProgramRun run_program(const std::vector<std::string>& args, const std::string& cwd, int seconds);

} // namespace platform
