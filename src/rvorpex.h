// The rvorpex program as a function: one whole run from start-up to exit code.
// main, the tests, the fuzzers and the benchmarks call it in-process.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace rvorpex {

// Runs the program once: `args` are the command-line arguments after the program
// name, `console` receives every console byte and supplies prompt answers.
// Returns the exit code. State from an earlier run never leaks into this one.
int run(const std::vector<std::string>& args, platform::Console console);

} // namespace rvorpex
