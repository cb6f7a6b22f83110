// rvorpex-doc: the literate program as an HTML book.
#include "doc/book.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return doc::run(args, platform::process_console());
}
