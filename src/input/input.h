// Input: the line reader and the change-file merger. Lines of the source and of
// the change file arrive here, in internal codes, and leave through GET_LINE.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "platform/platform.h"

namespace input {

using charset::ASCII_CODE;

inline constexpr int BUF_SIZE = 150; // a line holds at most BUF_SIZE - 1 codes

// ---------------------------------------------------------------- the line buffer
// Two cells beyond BUF_SIZE: the blank after a full line and the scanner's stop mark.
extern ASCII_CODE BUFFER[BUF_SIZE + 2];
extern int LIMIT; // codes in the current line
extern int LOC;   // scanning position; LOC > LIMIT means the line is used up

// ---------------------------------------------------------------- the merger
extern ASCII_CODE CHANGE_BUFFER[BUF_SIZE + 2]; // the pending change line
extern int CHANGE_LIMIT;                       // its length; 0: no change pending
extern bool CHANGING;                          // lines come from the change file
extern std::int32_t LINE, OTHER_LINE, TEMP_LINE;
extern bool INPUT_HAS_ENDED;

// ---------------------------------------------------------------- files
extern platform::TextIn ZAQ_FILE;
extern platform::TextIn CHANGE_FILE;

bool INPUT_LN(platform::TextIn& f);
void GET_LINE();
void PRIME_THE_CHANGE_BUFFER();
void CHECK_CHANGE();
bool LINES_DONT_MATCH();

// Starting values for a fresh run.
void reset();

// Told at the start of every GET_LINE, when set; a run that sets it clears it
// again. rvorpex leaves it empty.
struct LineWatch {
    void (*told)(void* context) = nullptr;
    void* context = nullptr;
};
extern LineWatch LINE_WATCH;

// Readies the merger for the first GET_LINE of the opened files: the first change
// waits in CHANGE_BUFFER and the line buffer is empty.
void start_reading();
// After the last line: a change still waiting matched no source line; reported
// as an error at that change line.
void report_leftover_change();

} // namespace input
