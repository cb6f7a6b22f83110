// The current line: the line of the merged input that phase one is reading, with
// where the scanner stands in it and which file and line it came from, and the two
// assembler flags that change how the reader takes a line. Its own floor, below
// diagnostics, which shows it in a message, and below the reader, which fills it,
// the scanner, which moves through it, and memory, which looks its identifiers up.
#pragma once

#include <cstdint>

#include "charset/charset.h"

namespace current {

using charset::ASCII_CODE;

inline constexpr int BUF_SIZE = 150; // a line holds at most BUF_SIZE - 1 codes

// Two cells beyond BUF_SIZE: the blank after a full line and the scanner's stop mark.
extern ASCII_CODE BUFFER[BUF_SIZE + 2];
extern int LIMIT;         // codes in the current line
extern int LOC;           // scanning position; LOC > LIMIT means the line is used up
extern bool CHANGING;     // the line comes from the change file
extern std::int32_t LINE; // the number of the current line in its file (phase two: of
                          // the Pascal line)

// Set by the scanner, read by the line reader.
extern bool ASM_MODE; // inside an asm block of Pascal text
extern bool ASM_ALL;  // the Pascal part being scanned is all assembler

} // namespace current
