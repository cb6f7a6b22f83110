// The map of positions: the recording hooks of phase one that are not inline, and
// reading the packed places back.
#include "positions/positions.h"

#include "current/current.h"

namespace positions {

static_assert(current::BUF_SIZE + 2 <= 255, "a column fits in a byte");

Map* MAP = nullptr;
Sink* SINK = nullptr;

// The line being read is the next one of the file that CHANGING selects, line LINE.
void line_prefixed() {
    MAP->prefixed_line = current::LINE;
    MAP->prefixed_in_change = current::CHANGING;
}

void line_dropped() { ++MAP->lines_dropped[current::CHANGING]; }

void mark(int loc) {
    // The line in the buffer is the one read last, from the file CHANGING selects;
    // the dropped lines before it are added to its number.
    Map& m = *MAP;
    bool change = current::CHANGING;
    bool prefixed = m.prefixed_line == current::LINE && m.prefixed_in_change == change;
    int column = loc - (prefixed ? 2 : 0) + 1;
    m.mark_line = static_cast<std::uint32_t>(current::LINE + m.lines_dropped[change]) |
                  (change ? CHANGE_FILE_BIT : 0);
    m.mark_column = static_cast<std::uint8_t>(column < 1 ? 1 : column);
}

void module_begins(int n, int loc) {
    if (n < 0 || n >= MODULE_NUMBERS) return;
    mark(loc);
    MAP->module_line[n] = MAP->mark_line;
    MAP->module_column[n] = MAP->mark_column;
}

void text_in_module(int t, int n) {
    if (t >= 0 && t < TEXTS) MAP->module_of_text[t] = static_cast<std::uint16_t>(n);
}

Place module_place(int n) {
    if (n <= 0 || n >= MODULE_NUMBERS) return {};
    return unpack(MAP->module_line[n], MAP->module_column[n]);
}

int module_of_text(int t) { return t >= 0 && t < TEXTS ? MAP->module_of_text[t] : 0; }

} // namespace positions
