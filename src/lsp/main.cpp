// rvorpex-lsp: the language server on the process's standard input and output.
#include <iostream>

#include "lsp/server.h"
#include "platform/platform.h"

int main() {
    platform::binary_standard_streams();
    std::ios::sync_with_stdio(false);
    return lsp::serve(std::cin, std::cout);
}
