// --messages: a compiler's output on the Pascal file, read from standard input and
// written again with each located message at its place in the source, in the form
// editors jump to; every other line passes through unchanged, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/reading.h"
#include "doc/where.h"
#include "platform/platform.h"

namespace doc {

// Lines up to this length (line end included) are read as messages; a longer one
// passes through unchanged, in pieces.
inline constexpr std::size_t LONGEST_MESSAGE = 1 << 16;
// Located messages traced in one run; those after them pass through unchanged.
inline constexpr std::size_t MOST_MESSAGES = 100000;

// Where a compiler located a message: the file it names, the place in it (column 0:
// none given) and the compiler's words after the location.
struct Located {
    std::string_view file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string_view words;
};

// Recognises the location at the start of a line (its line end left out):
// "FILE(LINE,COL) words" and "FILE(LINE) words" (Free Pascal), "FILE(LINE): words"
// (Turbo Pascal), "FILE:LINE:COL: words" (GNU). False for any other line.
bool locate(std::string_view line, Located& m);

// The compiler's output from `input`, with the messages on the Pascal file (`pascal`;
// empty: rvorpex's Pascal file of these inputs, looked for in the current folder) in
// source terms. Returns the exit code: 0; 2 when the Pascal file does not fit the
// source; 3 when it cannot be read, the source cannot be read to its end, or the
// input cannot be kept for the second reading.
int messages(Reading& r, const SourceNames& names, const std::string& pascal,
             platform::Console input);

} // namespace doc
