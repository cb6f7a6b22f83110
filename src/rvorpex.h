// The driver: one whole run from start-up to exit code, the four files, and the
// diagnostics every subsystem reports through (messages, history, fatal ends).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace rvorpex {

// ---------------------------------------------------------------- running

// Runs the program once: `args` are the command-line arguments after the program
// name, `console` receives every console byte and supplies prompt answers.
// Returns the exit code. State from an earlier run never leaks into this one.
int run(const std::vector<std::string>& args, platform::Console console);

// Convenience for tests: standard input given as bytes, console text collected.
int run(const std::vector<std::string>& args, std::string_view standard_input,
        std::string& console_text);

// ---------------------------------------------------------------- history

inline constexpr int HISTORY_CLEAN = 0;
inline constexpr int HISTORY_WARNING = 1;
inline constexpr int HISTORY_ERROR = 2;
inline constexpr int HISTORY_FATAL = 3;

extern int HISTORY;   // worst outcome reported so far
extern bool PHASE_ONE; // chooses the form of the location that ERROR shows

// ---------------------------------------------------------------- files

extern std::string TZAQ_FILE, TCHANGE_FILE, TPASCAL_FILE, TPOOL;
extern bool FCHANGE_FILE;

// ---------------------------------------------------------------- console text

// Every console byte goes through these. Texts are UTF-8 literals written out in CP866;
// bytes are internal codes written through XCHR.
void print_nl();                     // a line end
void print(std::string_view text);   // text, converted to CP866
void print_nl(std::string_view text); // a line end, then the text: the start of every message
void print_int(std::int64_t value);   // decimal, minimal width
void print_code(unsigned char code);  // one internal code through XCHR
void print_raw(std::string_view bytes); // bytes as they are (names already in CP866)

// Converts a UTF-8 text to CP866; characters CP866 lacks become '?'.
std::string to_cp866(std::string_view utf8);

// ---------------------------------------------------------------- reporting

void raise_to_warning(); // HISTORY from clean to warning; a higher value stays
void ERROR();            // completes a message with its location; HISTORY := error
[[noreturn]] void JUMP_OUT();
[[noreturn]] void CAPACITY_EXCEEDED(std::string_view what);
[[noreturn]] void IMPOSSIBLE_STATE(std::string_view where);
// A file that cannot be created, read or written: message naming it, fatal end.
[[noreturn]] void FILE_FAILURE(std::string_view what, const std::string& name);

} // namespace rvorpex
