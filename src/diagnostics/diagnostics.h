// Diagnostics: the one way every subsystem reports to the user. Console text
// (buffered, converted from UTF-8 literals to CP866), the history of errors with
// its levels, the location that ERROR shows, and the fatal reports that end a run.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset/charset.h"
#include "platform/platform.h"

namespace diagnostics {

// ---------------------------------------------------------------- history

inline constexpr int HISTORY_CLEAN = 0;
inline constexpr int HISTORY_WARNING = 1;
inline constexpr int HISTORY_ERROR = 2;
inline constexpr int HISTORY_FATAL = 3;

extern int HISTORY;    // worst outcome reported so far; also the exit code of a run
extern bool PHASE_ONE; // chooses the form of the location that ERROR shows

// The Pascal line being formed, which a message in phase two shows: handed down by
// the output buffer, which owns it; none until it does.
struct PascalLine {
    const charset::ASCII_CODE* codes = nullptr;
    const int* length = nullptr;
};
extern PascalLine PASCAL_LINE;

// Thrown by JUMP_OUT to end a run; the run function catches it and runs the ending
// sequence.
struct RunEnded {};

// ---------------------------------------------------------------- message texts

namespace detail {
// Not constexpr: a message literal that reaches this does not compile.
void message_has_a_character_that_cp866_lacks();

// The UTF-8 character at i, or 0 for a broken sequence; i moves past it.
constexpr char32_t next_utf8(std::string_view utf8, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t code = len == 1 ? c : c & (0xFFu >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= utf8.size()) {
            i = utf8.size();
            return 0;
        }
        code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    i += len;
    return code;
}
} // namespace detail

// A console message: a UTF-8 literal whose every character CP866 has, which the
// compiler checks where the literal is written; it is written out in CP866. Every
// procedure below that takes a message takes one of these, so print("...") and
// report("...") refuse at compile time a character that could not be shown.
class Text {
  public:
    template <std::size_t N> consteval Text(const char (&utf8)[N]) : utf8_(utf8, N - 1) {
        for (std::size_t i = 0; i < utf8_.size();) {
            char32_t code = detail::next_utf8(utf8_, i);
            if (code == 0 || (code >= 0x80 && charset::cp866_of(code) == 0))
                detail::message_has_a_character_that_cp866_lacks();
        }
    }
    constexpr std::string_view utf8() const { return utf8_; }

  private:
    std::string_view utf8_;
};

// ---------------------------------------------------------------- the console of a run

// Installs the console of one run for as long as it lives: every console byte is
// buffered here and written to `console`. On destruction the rest is written and
// the console that was installed before is back. Without one, console text is dropped.
class ConsoleSession {
  public:
    // `banner` (UTF-8) is shown once, before the first report that comes ahead of the
    // run's own banner (see show_banner).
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

// Messages are written out in CP866; codes are internal codes, written through XCHR.
void print_nl();                        // a line end
void print(Text text);                  // a message
void print_nl(Text text);               // a line end, then the message: the start of every message
void print_int(std::int64_t value);     // decimal, minimal width
void print_code(unsigned char code);    // one internal code through XCHR
void print_raw(std::string_view bytes); // bytes as they are (names already in CP866)
void console_bytes(const char* bytes, std::size_t count); // bytes into the console buffer

// A UTF-8 text that is no literal, converted at run time; characters CP866 lacks
// become '?'. Only a std::string_view is taken, so that a literal goes to the
// checked overloads above.
void print_utf8(std::string_view utf8);
template <std::same_as<std::string_view> View> void print(View utf8) { print_utf8(utf8); }
template <std::same_as<std::string_view> View> void print_nl(View utf8) {
    print_nl();
    print_utf8(utf8);
}

// Converts a UTF-8 text to CP866; characters CP866 lacks become '?'.
std::string to_cp866(std::string_view utf8);

// ---------------------------------------------------------------- reporting

void raise_to_warning();      // HISTORY from clean to warning; a higher value stays
void ERROR();                 // completes a message with its location; HISTORY := error
void report(Text text);       // an error: a line end, the message, ERROR
[[noreturn]] void JUMP_OUT(); // ends the run at once: throws RunEnded
// A table is full: the message naming it, fatal end.
[[noreturn]] void CAPACITY_EXCEEDED(Text what);
// A check of consistent tables failed: the message naming the check, fatal end.
[[noreturn]] void IMPOSSIBLE_STATE(Text where);
// A file that cannot be created, read or written: the message naming it, fatal end.
[[noreturn]] void FILE_FAILURE(Text what, const std::string& name);

// ---------------------------------------------------------------- messages for views

// A message as a view (the book, the language server) learns it, at the moment it
// is reported: its level, its text and where it stands.
struct Message {
    int level = HISTORY_ERROR; // HISTORY_WARNING, HISTORY_ERROR or HISTORY_FATAL
    std::string_view text;     // its console line up to here, CP866, from its "!"
    bool phase_one = false;    // where it stands: in phase one the input line being
    bool changing = false;     // scanned (current::CHANGING, LINE, LOC); in phase two
    std::int32_t line = 0;     // the Pascal line being formed (LINE; loc 0)
    int loc = 0;
};

struct MessageWatch {
    void (*told)(void* context, const Message& message) = nullptr;
    void* context = nullptr;
};

// The view told of every message, or null: rvorpex itself watches none. A view sets
// it for its run and clears it afterwards.
extern MessageWatch* MESSAGES;

// Messages reported in this run; reset with the history.
extern std::int64_t MESSAGE_COUNT;

// A view's bound on the messages of a run (0: none, as in rvorpex): the message
// past `limit` ends the run fatally with "! Больше N сообщений: чтение прервано".
extern std::int64_t MESSAGE_LIMIT;

// A fatal end for a bound of a view: the message, then JUMP_OUT.
[[noreturn]] void BOUND_EXCEEDED(Text text, std::int64_t bound, Text rest);

// One line on standard error when the process console ignored the value of
// RVORPEX_CONSOLE; nothing otherwise. For the programs' main functions.
void warn_about_ignored_console_setting();

} // namespace diagnostics
