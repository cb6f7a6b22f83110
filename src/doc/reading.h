// The first reading of the source, and the search for modules the change file touches.
#pragma once

#include <string>

#include "doc/book.h"

namespace doc {

// Phase one of rvorpex on the named files (change empty: none), with its reports,
// and everything the book needs from it.
void read_source(Reading& r, const std::string& source, const std::string& change);
// Marks the modules that hold a line of the change file.
void find_changed_modules(Reading& r, const std::string& source, const std::string& change);

} // namespace doc
