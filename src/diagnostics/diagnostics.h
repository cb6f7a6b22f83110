// Diagnostics: the one way every subsystem reports to the user. Console text
// (buffered, converted from UTF-8 literals to CP866), the history of errors with
// its levels, the location that ERROR shows, and the fatal reports that end a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace diagnostics {

// ---------------------------------------------------------------- history

inline constexpr int HISTORY_CLEAN = 0;
inline constexpr int HISTORY_WARNING = 1;
inline constexpr int HISTORY_ERROR = 2;
inline constexpr int HISTORY_FATAL = 3;

extern int HISTORY;    // worst outcome reported so far; also the exit code of a run
extern bool PHASE_ONE; // chooses the form of the location that ERROR shows

// Thrown by JUMP_OUT to end a run; the run function catches it and runs the ending
// sequence.
struct RunEnded {};

// ---------------------------------------------------------------- the console of a run

// Installs the console of one run for as long as it lives: every console byte is
// buffered here and written to `console`. On destruction the rest is written and
// the console that was installed before is back. Without one, console text is dropped.
class ConsoleSession {
  public:
    // `banner` is shown once, before the first report that comes ahead of the run's
    // own banner (see show_banner).
    ConsoleSession(platform::Console console, std::string_view banner);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

  private:
    friend void flush_console();
    friend void console_bytes(const char* bytes, std::size_t count);
    friend void show_banner();
    platform::Console console_;
    std::string_view banner_;
    bool banner_shown_ = false;
    char out_[4096];
    std::size_t out_len_ = 0;
    ConsoleSession* previous_;
};

void flush_console(); // writes out what is buffered (before a prompt is read)
void show_banner();   // the banner lines of the installed session, at most once a run

// ---------------------------------------------------------------- console text

// Texts are UTF-8 literals, written out in CP866; codes are internal codes, written
// through XCHR.
void print_nl();                        // a line end
void print(std::string_view text);      // text, converted to CP866
void print_nl(std::string_view text);   // a line end, then the text: the start of every message
void print_int(std::int64_t value);     // decimal, minimal width
void print_code(unsigned char code);    // one internal code through XCHR
void print_raw(std::string_view bytes); // bytes as they are (names already in CP866)
void console_bytes(const char* bytes, std::size_t count);

// Converts a UTF-8 text to CP866; characters CP866 lacks become '?'.
std::string to_cp866(std::string_view utf8);

// ---------------------------------------------------------------- reporting

void raise_to_warning();            // HISTORY from clean to warning; a higher value stays
void ERROR();                       // completes a message with its location; HISTORY := error
void report(std::string_view text); // an error: a line end, the text, ERROR
[[noreturn]] void JUMP_OUT();       // ends the run at once: throws RunEnded
[[noreturn]] void CAPACITY_EXCEEDED(std::string_view what);
[[noreturn]] void IMPOSSIBLE_STATE(std::string_view where);
// A file that cannot be created, read or written: the message naming it, fatal end.
[[noreturn]] void FILE_FAILURE(std::string_view what, const std::string& name);

// One line on standard error when the process console ignored the value of
// RVORPEX_CONSOLE; nothing otherwise. For the programs' main functions.
void warn_about_ignored_console_setting();

} // namespace diagnostics
