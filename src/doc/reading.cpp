// The first reading of the source is rvorpex's own phase one, watched: where
// modules begin, how module names resolve, which lines were read in assembler.
// Then the cross references come from the stored texts, and later readings
// deliver the same lines again.
#include <algorithm>
#include <span>

#include "doc/reading.h"
#include "doc/text.h"
#include "input/input.h"
#include "run/run.h"
#include "scan/codes.h"
#include "scan/scan.h"

namespace doc {

namespace {

using diagnostics::HISTORY;

void on_line(void* context) {
    auto& r = *static_cast<Reading*>(context);
    ++r.merged;
    if (scan::ASM_MODE || scan::ASM_ALL)
        r.asm_lines.push_back({r.merged, scan::ASM_MODE, scan::ASM_ALL});
}

void on_name(void* context, const scan::ModuleNameRead& read) {
    auto& r = *static_cast<Reading*>(context);
    bool clean = read.name != 0;
    if (clean && read.abbreviated) {
        int count = 0;
        memory::PREFIX_MATCH(read.length, count);
        clean = count == 1;
    }
    r.names_read.push_back({r.merged, static_cast<std::uint8_t>(read.loc), clean, read.name});
}

// Installs the watches for as long as it lives, on every way out.
struct Watching {
    explicit Watching(Reading& r) {
        input::LINE_WATCH = {on_line, &r};
        scan::MODULE_NAME_WATCH = {on_name, &r};
    }
    ~Watching() {
        input::LINE_WATCH = {};
        scan::MODULE_NAME_WATCH = {};
    }
};

// Where each module begins, and which module made each stored text.
struct ModulesWatched {
    Reading& r;
    std::vector<int>& text_module;
    memory::TEXT_POINTER first_text = 0; // the first text of the module being scanned

    static void before(void* context);
    static void after(void* context);
};

// The title of a starred module, on the line of its "@*".
std::string title_on_line() {
    doc::TitleSpan t = doc::find_title(&input::BUFFER[0], input::LOC, input::LIMIT);
    return std::string(reinterpret_cast<const char*>(&input::BUFFER[t.from]), t.to - t.from);
}

void note_module_start(Reading& r) {
    bool starred = input::BUFFER[input::LOC - 1] == '*';
    r.starts.push_back({r.merged, input::LINE, input::CHANGING, starred,
                        static_cast<std::uint8_t>(input::LOC - 2)});
    r.titles.push_back(starred ? title_on_line() : std::string());
}

void ModulesWatched::before(void* context) {
    auto& w = *static_cast<ModulesWatched*>(context);
    note_module_start(w.r);
    w.first_text = memory::TEXT_PTR;
}

void ModulesWatched::after(void* context) {
    auto& w = *static_cast<ModulesWatched*>(context);
    for (memory::TEXT_POINTER t = w.first_text; t < memory::TEXT_PTR; ++t)
        w.text_module[t] = scan::MODULE_COUNT;
}

// Every module name, from the tree of names (lesser names in LINK, greater in ILK).
void collect_module_names(Reading& r) {
    std::vector<NAME_POINTER> stack;
    NAME_POINTER p = memory::ILK[0];
    while (p != 0 || !stack.empty()) {
        while (p != 0) {
            stack.push_back(p);
            p = memory::LINK[p];
        }
        p = stack.back();
        stack.pop_back();
        r.module_names.push_back(p);
        p = memory::ILK[p];
    }
}

// The names that rvorpex defined as macros, numeric or textual: a macro's name is
// replaced wherever it stands and never reaches the Pascal file. (Strings, kept
// beside numeric macros, begin with a quote and match no identifier.)
void collect_macro_names(Reading& r) {
    std::vector<bool> module_name(memory::NAME_PTR + 1, false);
    for (NAME_POINTER p : r.module_names) module_name[p] = true;
    for (NAME_POINTER p = 1; p < memory::NAME_PTR; ++p) {
        if (module_name[p] || memory::ILK[p] == memory::ORDINARY_ILK) continue;
        if (memory::ILK[p] > memory::PARAM_MACRO_ILK) continue;
        r.macro_names.push_back(module_name_codes(p));
    }
    std::sort(r.macro_names.begin(), r.macro_names.end());
}

// Every identifier that rvorpex read in program text and did not define as a macro
// (strings begin with a quote and are left out).
void collect_identifier_names(Reading& r) {
    std::vector<bool> module_name(memory::NAME_PTR + 1, false);
    for (NAME_POINTER p : r.module_names) module_name[p] = true;
    for (NAME_POINTER p = 1; p < memory::NAME_PTR; ++p) {
        if (module_name[p] || memory::ILK[p] != memory::ORDINARY_ILK) continue;
        std::string name = module_name_codes(p);
        if (!name.empty() && name[0] != '"') r.identifiers.push_back(std::move(name));
    }
    std::sort(r.identifiers.begin(), r.identifiers.end());
}

// The modules that use module names in stored text t, which module `module` made;
// the module a text opens with its marker writes "{N:}" into the Pascal file.
void note_text_tokens(Reading& r, memory::TEXT_POINTER t, int module) {
    int start = scan::text_start(t), end = scan::text_end(t);
    for (int k = start; k < end;) {
        scan::StoredToken token = scan::token_at(t, k);
        if (token.kind == scan::TokenKind::MODULE) {
            if (token.value <= memory::NAME_PTR) r.uses[token.value].used.push_back(module);
        } else if (token.kind == scan::TokenKind::MODULE_MARKER && k == start) {
            if (token.value <= r.module_count) r.numbered[token.value] = true;
        }
        k += token.length;
    }
}

// Who defines and who uses each module name, from the texts phase one stored;
// `text_module` gives the module whose scanning made each text.
void cross_references(Reading& r, const std::vector<int>& text_module) {
    r.uses.assign(memory::NAME_PTR + 1, NameUse{});
    r.numbered.assign(static_cast<std::size_t>(r.module_count) + 1, false);
    collect_module_names(r);
    r.next_in_chain.assign(static_cast<std::size_t>(r.module_count) + 1, 0);
    auto follow_chain = [&](memory::TEXT_POINTER first, std::vector<int>* defined) {
        int previous = 0;
        for (memory::TEXT_POINTER t = first; t != 0 && t < memory::MAX_TEXTS;
             t = memory::TEXT_LINK[t]) {
            if (defined) defined->push_back(text_module[t]);
            if (previous != 0) r.next_in_chain[previous] = text_module[t];
            previous = text_module[t];
        }
    };
    follow_chain(memory::TEXT_LINK[0], nullptr);
    for (NAME_POINTER p : r.module_names) follow_chain(memory::EQUIV[p], &r.uses[p].defined);
    for (memory::TEXT_POINTER t = 1; t < memory::TEXT_PTR; ++t)
        note_text_tokens(r, t, text_module[t]);
    for (NameUse& u : r.uses) {
        std::sort(u.used.begin(), u.used.end());
        u.used.erase(std::unique(u.used.begin(), u.used.end()), u.used.end());
    }
}

} // namespace

std::string module_name_codes(NAME_POINTER p) {
    std::span<const memory::ASCII_CODE> bytes = memory::name_bytes(p);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void read_source(Reading& r, const std::string& source, const std::string& change) {
    run::open_inputs(source, change);
    input::start_reading();
    std::vector<int> text_module(memory::MAX_TEXTS + 1, 0);
    {
        Watching watching(r);
        ModulesWatched modules{r, text_module};
        run::phase_one({&modules, ModulesWatched::before, ModulesWatched::after});
    }
    r.module_count = scan::MODULE_COUNT;
    r.titles.insert(r.titles.begin(), std::string()); // module N at titles[N]
    cross_references(r, text_module);
    collect_macro_names(r);
    collect_identifier_names(r);
    r.changed.assign(static_cast<std::size_t>(r.module_count) + 1, false);
    if (!change.empty()) find_changed_modules(r, source, change);
}

void find_changed_modules(Reading& r, const std::string& source, const std::string& change) {
    Rereading again(r, source, change);
    std::size_t next = 0;
    int module = 0;
    while (again.next_line()) {
        bool from_change = input::CHANGING;
        if (from_change) r.changed[module] = true;
        while (next < r.starts.size() && r.starts[next].merged <= again.merged()) {
            module = static_cast<int>(++next);
            if (from_change) r.changed[module] = true;
        }
    }
}

// ---------------------------------------------------------------- reading again

namespace {

void discard(void*, const char*, std::size_t) {}
std::size_t nothing(void*, char*, std::size_t) { return 0; }

} // namespace

Rereading::Rereading(const Reading& reading, const std::string& source, const std::string& change)
    : reading_(reading), saved_history_(HISTORY), watch_(diagnostics::MESSAGES),
      quiet_(platform::Console{discard, nothing, nullptr}, "") {
    diagnostics::MESSAGES = nullptr;
    input::reset();
    run::open_inputs(source, change);
    scan::ASM_MODE = scan::ASM_ALL = false;
    input::start_reading();
}

Rereading::~Rereading() {
    diagnostics::MESSAGES = watch_;
    scan::ASM_MODE = scan::ASM_ALL = false;
    if (HISTORY != diagnostics::HISTORY_FATAL) HISTORY = saved_history_;
}

bool Rereading::next_line() {
    ++merged_;
    const auto& lines = reading_.asm_lines;
    while (asm_next_ < lines.size() && lines[asm_next_].merged < merged_) ++asm_next_;
    bool in_asm = asm_next_ < lines.size() && lines[asm_next_].merged == merged_;
    scan::ASM_MODE = in_asm && lines[asm_next_].mode;
    scan::ASM_ALL = in_asm && lines[asm_next_].all;
    prefixed_ = in_asm;
    input::GET_LINE();
    return !input::INPUT_HAS_ENDED;
}

} // namespace doc
