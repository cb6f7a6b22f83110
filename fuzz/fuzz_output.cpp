// The output machine alone: the input is read as a stream of contributions
// (characters, strings, words, fractions, signs, integers of any 32-bit value,
// joins and forced line ends) of the sizes the translator hands over. Every line
// written must hold at most 72 characters; the sanitizers watch the buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "charset/charset.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"

namespace fs = std::filesystem;
using namespace output;

namespace {

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::int32_t word() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | byte();
        return static_cast<std::int32_t>(v);
    }
};

const fs::path& pascal_path() {
    static const fs::path path = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return base / ("rvorpex-fuzz-output-" + std::to_string(::getpid()) + ".pas");
    }();
    return path;
}

// Characters of a contribution: letters and digits for words, anything printable else.
ASCII_CODE pick(Reader& in, bool word) {
    static const char letters[] = "divmodandshlshrDIVMODANDSHLSHRxyz0123456789_";
    std::uint8_t b = in.byte();
    if (word) return static_cast<ASCII_CODE>(letters[b % (sizeof letters - 1)]);
    return static_cast<ASCII_CODE>(32 + b % 95);
}

void contribute(EIGHT_BITS kind, int length, Reader& in) {
    for (int k = 1; k <= length; ++k) OUT_CONTRIB[k] = pick(in, kind == CONTRIB_WORD);
    SEND_OUT(kind, static_cast<SIXTEEN_BITS>(length));
}

void step(Reader& in) {
    std::uint8_t op = in.byte();
    charset::FCYR_SIGN = (op & 0x80) != 0;
    switch (op % 9) {
        case 0: SEND_OUT(CONTRIB_CHAR, static_cast<SIXTEEN_BITS>(32 + in.byte() % 95)); break;
        case 1: contribute(CONTRIB_STRING, in.byte() % (LINE_LENGTH + 1), in); break;
        case 2: contribute(CONTRIB_WORD, 1 + in.byte() % MAX_ID_LENGTH, in); break;
        case 3: contribute(CONTRIB_FRACTION, in.byte() % (LINE_LENGTH + 1), in); break;
        case 4: SEND_SIGN((in.byte() & 1) ? 1 : -1); break;
        case 5: SEND_VAL(in.word()); break;
        case 6: SEND_VAL(in.byte() % 16); break;
        case 7:
            SEND_OUT(CONTRIB_FRACTION, 0);
            OUT_STATE = NO_BREAK;
            break;
        default: output::send_line_break(); break;
    }
    if (OUT_PTR < 0 || OUT_PTR > LINE_LENGTH) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    memory::reset();
    output::reset();
    if (!PASCAL_FILE.create(pascal_path().string())) return 0;
    start_phase_two();
    Reader in{data, size};
    while (in.n > 0) step(in);
    finish_phase_two();
    PASCAL_FILE.close();

    std::string pas;
    {
        std::ifstream f(pascal_path(), std::ios::binary);
        pas.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Removed after every run: the fuzzer may end the process without exit handlers.
    std::error_code ec;
    fs::remove(pascal_path(), ec);
    std::size_t start = 0;
    while (start < pas.size()) {
        std::size_t end = pas.find("\r\n", start);
        if (end == std::string::npos || end - start > static_cast<std::size_t>(LINE_LENGTH)) {
            std::fprintf(stderr, "fuzz_output: a Pascal line longer than 72 characters\n");
            std::abort();
        }
        start = end + 2;
    }
    return 0;
}
