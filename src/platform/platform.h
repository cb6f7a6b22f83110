// The platform layer: console, standard input, text files and file names.
// Everything the program needs from the operating system passes through here;
// system headers are included only by platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Where the console text of one run goes and where prompt answers come from.
// A run is given one of these, so a test can run the program in-process.
struct Console {
    void (*write)(void* context, const char* bytes, std::size_t count);
    // Fills up to `count` bytes; returns 0 at the end of standard input.
    std::size_t (*read)(void* context, char* bytes, std::size_t count);
    void* context;
};

// The console of the process: standard output and standard input. On POSIX systems
// it also ignores SIGPIPE for the whole process, so that writing to a pipe whose
// reader has gone is a failed write and not the end of the process.
Console process_console();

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
class TextOut {
  public:
    TextOut() = default;
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { close(); }

    // Creates the file, or empties an existing one.
    bool create(const std::string& name);
    bool is_open() const { return handle_ >= 0; }
    void put(unsigned char byte) {
        if (len_ == sizeof block_) flush();
        block_[len_++] = byte;
    }
    void write(const unsigned char* bytes, std::size_t count);
    void end_line() {
        put('\r');
        put('\n');
    }
    // Writes out what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // Flushes and closes; false when a write or the close failed.
    bool close();

  private:
    std::intptr_t handle_ = -1;
    unsigned char block_[1 << 16];
    std::size_t len_ = 0;
    bool failed_ = false;
};

// File names. A name with a NUL byte inside names no file: it is never found, opened,
// created or deleted.

// True when a file of that name exists that can hold text: on POSIX systems a regular
// file after links are followed; on Windows anything but a directory or a device.
bool file_exists(const std::string& name);
// True when both names exist and lead to the same file (same device and file id).
bool same_file(const std::string& a, const std::string& b);
// Removes a file; a failure goes unnoticed.
void delete_file(const std::string& name);

} // namespace platform
