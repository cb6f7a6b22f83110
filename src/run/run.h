// The core of a run, shared by every program that reads a ZAQ source: the start
// (the names of the inputs with their default extensions, the change-file name rule,
// the guard against writing an input), the reset of every subsystem, phase one, and
// the ending (the final message after the history, and the exit code). Each program
// keeps only what is its own: its arguments, its outputs and what it does after
// phase one.
#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/diagnostics.h"
#include "platform/platform.h"

namespace run {

// Ends a run before anything is read: no ending sequence, just this exit code.
struct EarlyExit {
    int exit_code;
};

inline constexpr int EXIT_COMMAND_LINE = 10;   // no source named, or arguments not understood
inline constexpr int EXIT_SOURCE_MISSING = 11; // the source does not exist

// Every subsystem starts a run from fresh state.
void reset_all();

// ---------------------------------------------------------------- the start

// The source's file name: `name` (not empty) with ".zaq" unless it ends so. A source
// that does not exist is reported after the banner and ends the run (EarlyExit 11).
std::string settle_source(const std::string& name);

// The change file's name, "" for none: an empty name and "nul" (any case) name none,
// a name of three characters is used as it is, any other gets ".chg". A change file
// that does not exist is reported as an error (after the banner, with
// `banner_first`) and left out.
std::string settle_change(const std::string& name, bool banner_first);

// The name the outputs are named after, without extension: the change file's (a
// three-character one whole) when one is used, else the source's.
std::string output_base(const std::string& source, const std::string& change);

// An output that is an input under another name would destroy that input: refused
// as a fatal error (after the banner, with `banner_first`).
void refuse_output_over_input(const std::string& out, const std::string& source,
                              const std::string& change, bool banner_first);

// Opens the source and the change file ("" : none) for reading; a fatal end when
// either cannot be read.
void open_inputs(const std::string& source, const std::string& change);

// ---------------------------------------------------------------- phase one

// Told before and after each module that phase one scans.
struct ModuleWatch {
    void* context = nullptr;
    void (*before)(void* context) = nullptr;
    void (*after)(void* context) = nullptr;
};

// Phase one over the opened inputs: every module scanned and stored, and what is
// left of the change file reported.
void phase_one(const ModuleWatch& watch = {});

// ---------------------------------------------------------------- phase two

// True when phase one stored program text to write; otherwise the warning
// "! Не указаны данные для вывода." is given and there is no phase two.
bool program_to_write();

// Phase two: the expanded program into output::PASCAL_FILE, open on a file or on a
// view's consumer, then the check for a comment left open at the program's end.
void phase_two();

// The bounds of a view's run. rvorpex follows its rules however long the expansion
// runs; a program that only reads (the book, the language server) stops a runaway
// expansion here: past 10000 messages, or past 1 GiB of Pascal text, the run ends
// fatally with a message saying which. A fuzzer that must finish each input within
// a second sets tighter ones.
struct ViewBounds {
    std::int64_t messages = 10000;
    std::int64_t pascal_bytes = std::int64_t{1} << 30;
};
extern ViewBounds VIEW_BOUNDS;

// The Pascal text of a view's phase two: counted against VIEW_BOUNDS and
// handed on to `next` (none: dropped). While it lives, messages are bounded too.
class BoundedPascal final : public platform::ByteConsumer {
  public:
    explicit BoundedPascal(platform::ByteConsumer* next = nullptr);
    ~BoundedPascal();
    BoundedPascal(const BoundedPascal&) = delete;
    BoundedPascal& operator=(const BoundedPascal&) = delete;
    void take(const unsigned char* bytes, std::size_t count) override;
    std::int64_t bytes() const { return bytes_; }

  private:
    platform::ByteConsumer* next_;
    std::int64_t bytes_ = 0;
    bool over_ = false;
    std::int64_t saved_limit_;
};

// A view's phase two: the Pascal text through BoundedPascal to `next` (none: dropped)
// instead of a file. On every way out output::PASCAL_FILE is left closed.
void view_phase_two(platform::ByteConsumer* next);

// ---------------------------------------------------------------- the ending

// The final message that the history of the run calls for.
diagnostics::Text final_message();

// The last lines of every run: the final message and an empty line; returns the
// exit code, the history.
int finish();

} // namespace run
