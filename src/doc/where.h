// --where: a line of the Pascal file that rvorpex wrote, traced back to its module.
#pragma once

#include <string>

#include "doc/reading.h"

namespace doc {

// Prints "SOURCE:LINE: модуль N <Name>" for line `line` of the Pascal file `pascal`
// and returns 0; prints a message and returns 2 when it cannot tell.
int where(const Reading& r, const std::string& pascal, long line, const std::string& source,
          const std::string& change);

// The module of line `line` of a Pascal text: the innermost module whose text is
// open at the line's first character, else the first one opened on the line; 0
// when none. `mismatch` tells of markers that do not nest.
struct PascalModule {
    int module = 0;
    bool past_end = false; // the text has fewer lines
    bool mismatch = false;
    int highest = 0;     // the highest module number of any marker up to that line
    int last_closed = 0; // with nothing open: the module closed last, if nothing opened since
};
PascalModule module_of_line(platform::TextIn& pascal, long line);

} // namespace doc
