// rvorpex-doc as a function: one whole run from the command line to the exit code.
// main, the tests and the fuzzer call it in-process.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace doc {

// Runs rvorpex-doc once: `args` are the command-line arguments after the program name.
// Returns the exit code. State from an earlier run never leaks into this one.
int run(const std::vector<std::string>& args, platform::Console console);

} // namespace doc
