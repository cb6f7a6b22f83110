// The whole program on one input: the bytes before the first NUL are the source,
// the bytes after it the change file (without a NUL there is no change file).
// Each run writes its four files into a folder of its own, removed after it.
// Besides the sanitizers, the run must end with an exit code of 0 to 3 and leave
// a Pascal file whose lines hold at most 72 characters and end with CR LF.
//
// Macros can expand a few kilobytes of source into megabytes of Pascal text,
// which is no fault but takes time. Such runs are cut short: files may grow to
// 1 MiB (a larger Pascal file fails to be written, and the run ends with its fatal
// report), and a run that has written 1 MiB of console text is abandoned.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "output/output.h"
#include "rvorpex.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FILE_LIMIT = 1 << 20;
constexpr std::size_t CONSOLE_LIMIT = 1 << 20;

struct TooMuchConsoleText {};

fs::path work_dir;
bool limit_files = true;

void write_file(const fs::path& p, std::string_view bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string read_file(const fs::path& p) {
    std::string bytes;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        char block[1 << 16];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_run: %s\n", what);
    std::abort();
}

void check_pascal_lines(const std::string& pas) {
    std::size_t length = 0;
    for (std::size_t k = 0; k < pas.size(); ++k) {
        char c = pas[k];
        if (c == '\r') {
            if (k + 1 == pas.size() || pas[k + 1] != '\n') fail("a lone CR in the Pascal file");
            ++k;
            length = 0;
        } else if (c == '\n') {
            fail("a lone LF in the Pascal file");
        } else if (++length > static_cast<std::size_t>(output::LINE_LENGTH)) {
            fail("a Pascal line longer than 72 characters");
        }
    }
    if (length != 0) fail("a Pascal line without CR LF");
}

void collect_console(void* text, const char* bytes, std::size_t count) {
    auto* s = static_cast<std::string*>(text);
    s->append(bytes, count);
    if (s->size() > CONSOLE_LIMIT) throw TooMuchConsoleText{};
}

std::size_t no_answer(void*, char*, std::size_t) { return 0; }

bool merging(int argc, char** argv) {
    for (int k = 1; k < argc; ++k)
        if (std::strstr(argv[k], "merge") != nullptr) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    work_dir = base / ("rvorpex-fuzz-run-" + std::to_string(::getpid()));
    // Merging writes a control file of its own that may well pass the limit.
    limit_files = !merging(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set here, after the fuzzer has installed its own signal handlers: a write past
    // the limit must fail, not end the process.
    static const bool limited = limit_files && [] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {FILE_LIMIT, FILE_LIMIT};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }();
    (void)limited;
    // The folder lives for one run only: the fuzzer may end the process without
    // running any exit handler.
    struct Folder {
        Folder() { fs::create_directories(work_dir); }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(work_dir, ec);
        }
    } folder;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    fs::path zaq = work_dir / "prog.zaq", chg = work_dir / "fix.chg", pas = work_dir / "prog.pas",
             pool = work_dir / "prog.pool";
    write_file(zaq, input.substr(0, cut));
    bool change = cut != std::string_view::npos;
    if (change) write_file(chg, input.substr(cut + 1));

    std::string console;
    std::vector<std::string> args = {zaq.string(), change ? chg.string() : "nul", pas.string(),
                                     pool.string()};
    int code;
    try {
        code = rvorpex::run(args, platform::Console{collect_console, no_answer, &console});
    } catch (const TooMuchConsoleText&) {
        return 0;
    }
    if (code < 0 || code > 3) fail("an exit code outside 0..3");
    if (console.find(diagnostics::to_cp866("! Не могу записать файл")) != std::string::npos)
        return 0;
    check_pascal_lines(read_file(pas));
    return 0;
}
