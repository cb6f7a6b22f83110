// Must not compile: "№" has no CP866 code, so the message literal is refused where
// it is written (tests/CMakeLists.txt runs the compiler on this file).
#include "diagnostics/diagnostics.h"

void report_numbered() { diagnostics::report("! Ошибка №1"); }
