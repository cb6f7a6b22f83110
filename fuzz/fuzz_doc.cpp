// rvorpex-doc on one input: the bytes before the first NUL are the source, the
// bytes after it the change file (without a NUL there is no change file). Each run
// writes its files into a folder of its own, removed after it. Besides the
// sanitizers: the exit code is 0 to 3; a book that was finished ends its HTML and
// every internal link in it lands on an id; every module that rvorpex marks in its
// Pascal file for the same input has its section in the book; and rvorpex-doc's exit
// code is never lower than rvorpex's, with every message that rvorpex gives.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc/run.h"
#include "run/run.h"
#include "rvorpex.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FILE_LIMIT = 4 << 20;
constexpr std::size_t CONSOLE_LIMIT = 1 << 20;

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
    std::fprintf(stderr, "fuzz_doc: %s\n", what);
    std::abort();
}

// Console text past the limit is dropped (a console must not throw: the last of it
// is written while a run is being closed).
void collect_console(void* text, const char* bytes, std::size_t count) {
    auto* s = static_cast<std::string*>(text);
    if (s->size() < CONSOLE_LIMIT) s->append(bytes, count);
}

struct TooMuchConsoleText {};

// rvorpex's own run ends at the console limit: a runaway expansion would otherwise
// go on for minutes, far past the time an input may take.
void collect_capped_console(void* text, const char* bytes, std::size_t count) {
    auto* s = static_cast<std::string*>(text);
    s->append(bytes, count);
    if (s->size() > CONSOLE_LIMIT) throw TooMuchConsoleText{};
}

std::size_t no_answer(void*, char*, std::size_t) { return 0; }

// The values of every `attribute="..."` in the text.
std::set<std::string> values_of(const std::string& html, std::string_view attribute) {
    std::set<std::string> found;
    for (std::size_t at = html.find(attribute); at != std::string::npos;
         at = html.find(attribute, at + 1)) {
        std::size_t start = at + attribute.size(), end = html.find('"', start);
        if (end == std::string::npos) fail("an attribute without its closing quote");
        found.insert(html.substr(start, end - start));
    }
    return found;
}

// Every element is closed, in order (the book's text holds no "<" of its own).
void check_tags(const std::string& html) {
    std::vector<std::string> open;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        bool closing = at + 1 < html.size() && html[at + 1] == '/';
        std::size_t start = at + (closing ? 2 : 1), end = start;
        while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) ++end;
        std::string tag = html.substr(start, end - start);
        if (tag.empty() || tag == "meta") continue; // <!DOCTYPE> and the empty element
        if (!closing) {
            open.push_back(tag);
        } else if (open.empty() || open.back() != tag) {
            fail("an element closed out of order");
        } else {
            open.pop_back();
        }
    }
    if (!open.empty()) fail("an element left open");
}

void check_book(const std::string& html) {
    check_tags(html);
    if (html.size() < 8 || html.compare(html.size() - 8, 8, "</html>\n") != 0)
        fail("a finished book does not end its HTML");
    std::set<std::string> ids = values_of(html, " id=\"");
    for (const std::string& target : values_of(html, "href=\"#"))
        if (!ids.count(target)) fail("a link to an id that does not exist");
}

// The module numbers of the "{N:}" markers of a Pascal file.
std::set<std::string> markers_of(const std::string& pas) {
    std::set<std::string> found;
    for (std::size_t at = pas.find('{'); at != std::string::npos; at = pas.find('{', at + 1)) {
        std::size_t k = at + 1;
        while (k < pas.size() && pas[k] >= '0' && pas[k] <= '9') ++k;
        if (k > at + 1 && k + 1 < pas.size() && pas[k] == ':' && pas[k + 1] == '}')
            found.insert(pas.substr(at + 1, k - at - 1));
    }
    return found;
}

// The first lines of the messages of a console (the message and the line it stands
// on), with how often each comes.
std::map<std::string, int> messages_of(const std::string& console) {
    std::map<std::string, int> found;
    for (std::size_t at = console.find("\n!"); at != std::string::npos;
         at = console.find("\n!", at + 1)) {
        std::size_t end = console.find('\n', at + 1);
        ++found[console.substr(at + 1, end == std::string::npos ? end : end - at - 1)];
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    work_dir = base / ("rvorpex-fuzz-doc-" + std::to_string(::getpid()));
    for (int k = 1; k < *argc; ++k)
        if (std::strstr((*argv)[k], "merge") != nullptr) limit_files = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = limit_files && [] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {FILE_LIMIT, FILE_LIMIT};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }();
    (void)limited;
    // rvorpex-doc's own bounds on a runaway expansion, tightened to fit a second.
    run::VIEW_BOUNDS = {1000, 1 << 20};
    struct Folder {
        Folder() { fs::create_directories(work_dir); }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(work_dir, ec);
        }
    } folder;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    fs::path zaq = work_dir / "prog.zaq", chg = work_dir / "fix.chg", book = work_dir / "book.html",
             pas = work_dir / "prog.pas", pool = work_dir / "prog.pool";
    write_file(zaq, input.substr(0, cut));
    bool change = cut != std::string_view::npos;
    if (change) write_file(chg, input.substr(cut + 1));

    std::string console;
    std::vector<std::string> args = {zaq.string(), change ? chg.string() : "nul", "-o",
                                     book.string()};
    int code = doc::run(args, platform::Console{collect_console, no_answer, &console});
    if (code < 0 || code > 3) fail("an exit code outside 0..3");
    if (code == 3) return 0;
    std::string html = read_file(book);
    check_book(html);

    std::string rv_console;
    std::vector<std::string> rv_args = {zaq.string(), change ? chg.string() : "nul", pas.string(),
                                        pool.string()};
    int rv_code = 0;
    try {
        rv_code = rvorpex::run(rv_args,
                               platform::Console{collect_capped_console, no_answer, &rv_console});
        if (rv_code == 3) return 0;
    } catch (const TooMuchConsoleText&) {
        return 0;
    }
    if (code < rv_code) fail("rvorpex-doc gives a lower exit code than rvorpex");
    std::map<std::string, int> found = messages_of(console);
    if (console.size() < CONSOLE_LIMIT)
        for (const auto& [message, times] : messages_of(rv_console))
            if (found[message] < times) fail("a message of rvorpex that rvorpex-doc does not give");
    std::set<std::string> sections = values_of(html, "id=\"m");
    for (const std::string& n : markers_of(read_file(pas)))
        if (!sections.count(n)) fail("a module of the Pascal file has no section in the book");
    return 0;
}
