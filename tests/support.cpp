// Shared helpers of the test program.
#include "support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "diagnostics/diagnostics.h"
#include "rvorpex.h"

namespace support {

namespace fs = std::filesystem;

// Draws random names until one is new: create_directory returns false for a folder that already
// exists, so a clash leads to another draw and a folder in use is not shared.
TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        fs::path p = fs::temp_directory_path() / ("rvorpex-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder; without them its entries could not be
    // listed or removed. Errors go to ec because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    // Opening this way truncates, so a case that writes the same name again in a second round
    // starts from the given bytes.
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const { return read_file(path_ / name); }

bool TempDir::exists(std::string_view name) const { return fs::exists(path_ / name); }

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // A file that cannot be opened reads as empty text, so a test that must tell missing from
    // empty also asks exists().
    if (!f) return "";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string RunResult::console_utf8() const { return utf8(console); }

namespace {

// A console made of strings: writes append to `text`, reads take from `input`.
struct StringConsole {
    std::string* text;
    // A view, not a copy: the caller's bytes must outlive the run.
    std::string_view input;
    // Stays at or below input.size(), which keeps the subtraction in the read callback from
    // wrapping round.
    std::size_t pos = 0;
};

} // namespace

int run_with_strings(const std::vector<std::string>& args, std::string_view standard_input,
                     std::string& console_text, platform::ConsoleEncoding terminal) {
    StringConsole strings{&console_text, standard_input};
    platform::Console console{[](void* p, const char* bytes, std::size_t count) {
                                  static_cast<StringConsole*>(p)->text->append(bytes, count);
                              },
                              [](void* p, char* bytes, std::size_t count) -> std::size_t {
                                  auto* s = static_cast<StringConsole*>(p);
                                  // Once the input is used up n is 0, which stands for end of
                                  // input.
                                  std::size_t n = std::min(count, s->input.size() - s->pos);
                                  std::memcpy(bytes, s->input.data() + s->pos, n);
                                  s->pos += n;
                                  return n;
                              },
                              &strings, terminal};
    return rvorpex::run(args, console);
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                 std::string_view standard_input, platform::ConsoleEncoding terminal) {
    // The current folder belongs to the whole process: relative names in args resolve inside dir,
    // and two runs cannot overlap in threads.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    RunResult r;
    r.exit_code = run_with_strings(args, standard_input, r.console, terminal);
    fs::current_path(before);
    return r;
}

RunResult run_source(const TempDir& dir, std::string_view source_utf8, std::string_view change_utf8,
                     bool with_change) {
    dir.write("prog.zaq", cp866(source_utf8));
    // An empty change text makes a file only when with_change is set; otherwise the run gets
    // "nul".
    if (with_change || !change_utf8.empty()) dir.write("fix.chg", cp866(change_utf8));
    bool change = with_change || !change_utf8.empty();
    return run_in(dir, {"prog.zaq", change ? "fix.chg" : "nul", "prog.pas", "prog.pool"});
}

std::string cp866(std::string_view text) { return diagnostics::to_cp866(text); }

std::string utf8(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        unsigned code;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        } else if (c < 176) {
            // CP866 splits the small letters: 175 gives 0x43F, and 0x440 follows only at 224,
            // after the box drawing.
            code = 0x410 + (c - 128); // А..п
        } else if (c >= 224 && c < 240) {
            code = 0x440 + (c - 224); // р..я
        } else if (c == 240) {
            code = 0x401;
        } else if (c == 241) {
            code = 0x451;
        } else {
            code = 0xF700 + c; // box drawing and the rest: kept distinct, private use area
        }
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        // The three bytes just added are replaced: 128 gives 0x410, which ends as D0 90, while 176
        // gives 0xF7B0 and keeps EF 9E B0.
        if (code < 0x800) { // two-byte form for Cyrillic
            out.resize(out.size() - 3);
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace support
