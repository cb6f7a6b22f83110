// The whole program on one input: the bytes before the first NUL are the source,
// the bytes after it the change file (without a NUL there is no change file).
// Each run writes its four files into one folder kept for the whole process.
// Besides the sanitizers, the run must end with an exit code of 0 to 3 and leave
// a Pascal file whose lines hold at most 72 characters and end with CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.h"
#include "rvorpex.h"

namespace fs = std::filesystem;

namespace {

const fs::path& work_dir() {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("rvorpex-fuzz-" + std::to_string(std::rand()) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(&base) & 0xFFFFF));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(work_dir(), ec);
        });
        return d;
    }();
    return dir;
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_run: %s\n", what);
    std::abort();
}

void check_pascal_lines(const std::string& pas) {
    std::size_t start = 0;
    while (start < pas.size()) {
        std::size_t end = pas.find("\r\n", start);
        if (end == std::string::npos) fail("a Pascal line without CR LF");
        if (end - start > static_cast<std::size_t>(output::LINE_LENGTH))
            fail("a Pascal line longer than 72 characters");
        if (pas.find_first_of("\r\n", start) != end) fail("a lone CR or LF in the Pascal file");
        start = end + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    const fs::path& dir = work_dir();
    fs::path zaq = dir / "prog.zaq", chg = dir / "fix.chg", pas = dir / "prog.pas",
             pool = dir / "prog.pool";
    write_file(zaq, input.substr(0, cut));
    bool change = cut != std::string_view::npos;
    if (change) write_file(chg, input.substr(cut + 1));

    std::string console;
    std::vector<std::string> args = {zaq.string(), change ? chg.string() : "nul", pas.string(),
                                     pool.string()};
    int code = rvorpex::run(args, "", console);
    if (code < 0 || code > 3) fail("an exit code outside 0..3");
    check_pascal_lines(read_file(pas));
    return 0;
}
