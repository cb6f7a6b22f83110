// The map of positions: where each token stored by phase one began in the source
// or change file, kept in a side table indexed like token memory, and the sink
// through which phase two tells where each token it writes landed in the Pascal
// file and where it came from. Nothing is recorded unless a view sets MAP.
#pragma once

#include <cstdint>

namespace positions {

// ---------------------------------------------------------------- sizes
// Token memory has three segments of 50001 positions, module numbers end at 12287,
// and the text table at 2000 (memory/memory.h and scan/codes.h; checked there).
inline constexpr int SEGMENTS = 3;
inline constexpr int SEGMENT_POSITIONS = 50001;
inline constexpr int MODULE_NUMBERS = 12288;
inline constexpr int TEXTS = 2001;

// A place in the source or the change file: the line as an editor counts it (the
// dropped "@s" lines included) and the 1-based column, one per byte. Line 0: no place.
struct Place {
    std::int32_t line = 0;
    int column = 0;
    bool change_file = false;
};

// ---------------------------------------------------------------- the map
// One packed place per token-memory position: the line with the change-file flag
// in its top bit, and the column. About 0.8 MB in all; the view allocates it.
struct Map {
    std::uint32_t line_of[SEGMENTS][SEGMENT_POSITIONS];  // line | CHANGE_FILE_BIT
    std::uint8_t column_of[SEGMENTS][SEGMENT_POSITIONS]; // 1-based column
    std::uint32_t module_line[MODULE_NUMBERS];           // where module n's "@" stands
    std::uint8_t module_column[MODULE_NUMBERS];
    std::uint16_t module_of_text[TEXTS]; // the module whose Pascal part text t is
    // Reading state of phase one.
    std::int32_t lines_dropped[2]; // "@s" lines dropped so far: source [0], change file [1]
    std::int32_t prefixed_line;    // the last line read with the asm prefix, as LINE counts it...
    bool prefixed_in_change;       // ...and its file
    std::uint32_t mark_line;       // the place where the token being stored began
    std::uint8_t mark_column;
};
inline constexpr std::uint32_t CHANGE_FILE_BIT = 0x80000000u;

// The map being filled, or null: rvorpex itself records nothing. A view that sets
// it hands each run a fresh, zeroed map and clears this again after the run.
extern Map* MAP;

// ---------------------------------------------------------------- recording (phase one)

// The reader has put the asm prefix before the line it is reading, or has dropped
// the line it read (the line counts of the merger count neither this nor the other).
void line_prefixed();
void line_dropped();

// The token being scanned begins at buffer index loc of the current line.
void mark(int loc);

// Token bytes are stored at positions pos.. of segment seg: they began at the mark.
inline void record(int seg, int pos, int count) {
    Map& m = *MAP;
    for (int k = 0; k < count; ++k) {
        m.line_of[seg][pos + k] = m.mark_line;
        m.column_of[seg][pos + k] = m.mark_column;
    }
}

// The mark becomes the place of the stored byte at pos of segment seg: a byte copied
// from there keeps its place (an argument of a macro call, in phase two).
inline void mark_copy_of(int seg, int pos) {
    Map& m = *MAP;
    m.mark_line = m.line_of[seg][pos];
    m.mark_column = m.column_of[seg][pos];
}

// Module n begins with the "@" at buffer index loc of the current line.
void module_begins(int n, int loc);
// Text t is a Pascal part of module n.
void text_in_module(int t, int n);

// ---------------------------------------------------------------- reading the map

// A packed place read back.
inline Place unpack(std::uint32_t line, std::uint8_t column) {
    Place p;
    p.line = static_cast<std::int32_t>(line & ~CHANGE_FILE_BIT);
    p.column = column;
    p.change_file = (line & CHANGE_FILE_BIT) != 0;
    return p;
}

// The place of the token byte at pos of segment seg; inline, as phase two asks it
// for every token it writes.
inline Place place_of(int seg, int pos) {
    return unpack(MAP->line_of[seg][pos], MAP->column_of[seg][pos]);
}
// The place of module n's "@"; line 0 when unknown.
Place module_place(int n);
// The module whose Pascal part text t is; 0 for the text of a macro.
int module_of_text(int t);

// ---------------------------------------------------------------- the sink (phase two)

// A macro expansion that led to a token: where the macro's name stands, and the macro.
struct UseSite {
    Place place;
    std::uint16_t macro = 0; // its name pointer
};

// A token written to the Pascal file: where it starts there, and its origin.
struct WrittenToken {
    std::int32_t pascal_line = 0;      // 1-based
    int pascal_column = 0;             // 1-based
    Place spelled;                     // where its characters are spelled
    int module = 0;                    // the module at the outermost use site
    int use_sites = 0;                 // how many macro expansions led to it
    const UseSite* use_site = nullptr; // those, innermost first
};

// Told of every token as it lands in the Pascal file, in the order of the file.
// Set by a view together with MAP; null in rvorpex, where phase two pays nothing.
struct Sink {
    void (*told)(void* context, const WrittenToken& token) = nullptr;
    void* context = nullptr;
};
extern Sink* SINK;

} // namespace positions
