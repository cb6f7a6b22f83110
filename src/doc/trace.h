// Places of a Pascal file traced to the source: rvorpex-doc runs phase two with the
// sink of the map of positions, compares the text it produces with the Pascal file
// block by block (neither is ever held whole), and keeps, for each place asked
// about, where the token there came from. Used by --where and --messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "positions/positions.h"

namespace doc {

// A place in the Pascal file: a line from 1, and a column from 1 (0: none given,
// the line's first token).
struct PascalPlace {
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// Where the token at a place came from: the place that spells it, the module at its
// outermost use site, and the macro expansions that led to it, innermost first.
struct Origin {
    bool found = false; // false: no token stands on that line
    positions::Place spelled;
    int module = 0;
    std::vector<positions::UseSite> use_sites;
};

struct Trace {
    bool fits = false;             // the Pascal file holds exactly the text phase two writes now
    std::int64_t pascal_lines = 0; // lines of that text
    std::vector<Origin> origins;   // one per place asked about, in the same order
};

// How the Pascal file can be read before anything is traced.
enum class PascalFile { READABLE, MISSING, NOT_A_FILE, UNREADABLE };
PascalFile check_pascal_file(const std::string& name);

// After phase one (with the map set): phase two into the comparison with `pascal`,
// answering `places`. A token is the one that starts at the column, or the last one
// before it on its line; without a column, or before the first token, the line's
// first. Phase two stops at the first byte that differs: the origins are then void.
// A fatal end of phase two (a full stack, a bound) ends the run as ever.
Trace trace(const std::string& pascal, const std::vector<PascalPlace>& places);

} // namespace doc
