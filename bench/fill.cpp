// Runs rvorpex in-process on one source and prints how full its tables were at
// the end of the run, next to their capacities. The benchmark uses it to show
// that the full-tables input really fills them.
//   fill SOURCE PASCAL POOL
#include <cstdio>
#include <string>
#include <vector>

#include "memory/memory.h"
#include "rvorpex.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fill SOURCE PASCAL POOL\n");
        return 2;
    }
    // The console text is kept, and shown only when the run fails.
    std::string console;
    platform::Console to_string{[](void* text, const char* bytes, std::size_t count) {
                                    static_cast<std::string*>(text)->append(bytes, count);
                                },
                                nullptr, &console};
    int code = rvorpex::run({argv[1], "nul", argv[2], argv[3]}, to_string);
    auto percent = [](int used, int capacity) { return 100.0 * used / capacity; };
    int names = memory::NAME_PTR - 1, texts = memory::TEXT_PTR - 1;
    std::printf("exit code %d\n", code);
    std::printf("names        %5d of %5d  %5.1f%%\n", names, memory::MAX_NAMES - 2,
                percent(names, memory::MAX_NAMES - 2));
    std::printf("texts        %5d of %5d  %5.1f%%\n", texts, memory::MAX_TEXTS - 3,
                percent(texts, memory::MAX_TEXTS - 3));
    for (int s = 0; s < 3; ++s)
        std::printf("tokens seg %d %5d of %5d  %5.1f%%\n", s, memory::TOK_PTR[s], memory::MAX_TOKS,
                    percent(memory::TOK_PTR[s], memory::MAX_TOKS));
    for (int s = 0; s < 2; ++s)
        std::printf("bytes seg %d  %5d of %5d  %5.1f%%\n", s, memory::BYTE_PTR[s],
                    memory::MAX_BYTES, percent(memory::BYTE_PTR[s], memory::MAX_BYTES));
    if (code != 0) std::fputs(console.c_str(), stdout);
    return code;
}
