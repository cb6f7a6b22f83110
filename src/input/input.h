// Input: the line reader and the change-file merger. Lines of the source and of
// the change file arrive here, in internal codes, and leave through GET_LINE.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "current/current.h"
#include "platform/platform.h"

namespace input {

using charset::ASCII_CODE;

// The current line, which the reader fills (BUFFER[0..LIMIT-1], LOC, the file it came
// from and its number there), owned by the floor below.
using current::BUF_SIZE;
using current::BUFFER;
using current::CHANGING;
using current::LIMIT;
using current::LINE;
using current::LOC;

// ---------------------------------------------------------------- the line buffer

// ---------------------------------------------------------------- the merger
extern ASCII_CODE CHANGE_BUFFER[BUF_SIZE + 2]; // the pending change line
extern int CHANGE_LIMIT;                       // its length; 0: no change pending
extern std::int32_t OTHER_LINE;                // the same for the other file
extern std::int32_t TEMP_LINE;                 // the third hand for swapping the two
extern bool INPUT_HAS_ENDED;                   // the source has no more lines

// ---------------------------------------------------------------- files
extern platform::TextIn ZAQ_FILE;    // the source
extern platform::TextIn CHANGE_FILE; // the change file, empty when none is in use

// Reads the next line of f into BUFFER[0..LIMIT-1]; false at the end of the file.
bool INPUT_LN(platform::TextIn& f);
// The next line of the merged input into BUFFER, closed by a blank and "@".
void GET_LINE();
// Reads the change file up to the first line to be replaced, into CHANGE_BUFFER.
void PRIME_THE_CHANGE_BUFFER();
// The source line matches the pending change: reads the change up to its "@y".
void CHECK_CHANGE();
// The current line differs from the pending change line.
bool LINES_DONT_MATCH();

// Starts the merger before the first line: primes the change buffer, line numbers from 0.
void prime_the_merger();

// Starting values for a fresh run.
void reset();

// Told at the start of every GET_LINE, when set; a run that sets it clears it
// again. rvorpex leaves it empty.
struct LineWatch {
    void (*told)(void* context) = nullptr;
    void* context = nullptr;
};
extern LineWatch LINE_WATCH; // the watch of rvorpex-doc on the lines read

// Told, when set, of every line of the source that a change replaces, as the merger
// matches it: its codes (without the asm prefix), its number in the source, and
// whether it is the first line of its change. A run that sets it clears it again;
// rvorpex leaves it empty.
struct ReplacedWatch {
    void (*told)(void* context, const ASCII_CODE* line, int length, std::int32_t number,
                 bool first) = nullptr;
    void* context = nullptr;
};
extern ReplacedWatch REPLACED_WATCH; // the watch of rvorpex-doc on replaced lines

// Readies the merger for the first GET_LINE of the opened files (prime_the_merger):
// the first change waits in CHANGE_BUFFER and the line buffer is empty.
void start_reading();
// After the last line: a change still waiting matched no source line; reported
// as an error at that change line.
void report_leftover_change();

} // namespace input
