// rvorpex-lsp's message reader and dispatcher on one input: the bytes are what a
// client sends on the server's standard input (headers, bodies, anything), and the
// answers are dropped. The server never runs a compiler here. Besides the
// sanitizers: the exit code is 0 or 1, and every answer is framed with a
// Content-Length that fits the bytes after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lsp/server.h"
#include "run/run.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_lsp: %s\n", what);
    std::abort();
}

// Every message the server wrote is "Content-Length: N\r\n\r\n" and N bytes.
void check_framing(const std::string& out) {
    static const std::string head = "Content-Length: ";
    for (std::size_t at = 0; at < out.size();) {
        if (out.compare(at, head.size(), head) != 0) fail("an answer without its header");
        std::size_t end = out.find("\r\n\r\n", at);
        if (end == std::string::npos) fail("a header without its end");
        std::size_t length = std::strtoul(out.c_str() + at + head.size(), nullptr, 10);
        at = end + 4 + length;
        if (at > out.size()) fail("an answer shorter than its Content-Length");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A runaway expansion must end within the second each input has.
    run::VIEW_BOUNDS = {1000, 1 << 20};
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    int code = lsp::serve(in, out, false);
    if (code != 0 && code != 1) fail("an exit code other than 0 or 1");
    check_framing(out.str());
    return 0;
}
