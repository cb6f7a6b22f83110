// The rvorpex program: runs the whole job once on the process console.
#include <string>
#include <vector>

#include "rvorpex.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return rvorpex::run(args, platform::process_console());
}
