// The book in HTML.
#pragma once

#include <string>

#include "doc/reading.h"
#include "doc/reading_trace.h"
#include "platform/platform.h"

namespace doc {

// Writes the book of the first reading `reading` to the open file, reading the input
// again; the console reports come from the caller. `trace`: the messages and the
// Pascal lines of the run; null: none shown.
void write_book(const Reading& reading, const std::string& source, const std::string& change,
                platform::TextOut& file, const ReadingTrace* trace = nullptr);

} // namespace doc
