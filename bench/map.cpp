// Runs rvorpex in-process on one source with the map of positions recording and a
// sink that counts the tokens it is told, as a view would: for the time and peak
// memory that the map adds to a run.
//   map SOURCE PASCAL POOL
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "positions/positions.h"
#include "rvorpex.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: map SOURCE PASCAL POOL\n");
        return 2;
    }
    std::string console;
    platform::Console to_string{[](void* text, const char* bytes, std::size_t count) {
                                    static_cast<std::string*>(text)->append(bytes, count);
                                },
                                nullptr, &console};
    long told = 0, traced = 0;
    struct Counts {
        long* told;
        long* traced;
    } counts{&told, &traced};
    positions::Sink sink{[](void* c, const positions::WrittenToken& t) {
                             auto* n = static_cast<Counts*>(c);
                             ++*n->told;
                             if (t.spelled.line > 0) ++*n->traced;
                         },
                         &counts};
    auto map = std::make_unique<positions::Map>();
    positions::MAP = map.get();
    positions::SINK = &sink;
    int code = rvorpex::run({argv[1], "nul", argv[2], argv[3]}, to_string);
    positions::MAP = nullptr;
    positions::SINK = nullptr;
    std::printf("exit code %d, map %zu bytes, %ld tokens told, %ld with a place\n", code,
                sizeof(positions::Map), told, traced);
    return code;
}
