// The current line and the assembler flags. They are written and reset by the
// line reader (the line) and the scanner (the flags), which own their meaning.
#include "current/current.h"

namespace current {

ASCII_CODE BUFFER[BUF_SIZE + 2];
int LIMIT = 0;
int LOC = 0;
bool CHANGING = false;
std::int32_t LINE = 0;
bool ASM_MODE = false;
bool ASM_ALL = false;

} // namespace current
