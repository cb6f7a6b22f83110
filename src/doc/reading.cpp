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
    // Told before the next line is read: the line in the buffer is line r.merged.
    r.recent[static_cast<std::size_t>(r.merged) % Reading::RECENT] = {input::LINE, input::CHANGING};
    ++r.merged;
    if (!scan::ASM_MODE && !scan::ASM_ALL) return;
    if (!r.asm_lines.empty()) {
        AsmLines& run = r.asm_lines.back();
        if (run.last + 1 == r.merged && run.mode == scan::ASM_MODE && run.all == scan::ASM_ALL) {
            run.last = r.merged;
            return;
        }
    }
    r.asm_lines.push_back({r.merged, r.merged, scan::ASM_MODE, scan::ASM_ALL});
}

void on_name(void* context, const scan::ModuleNameRead& read) {
    auto& r = *static_cast<Reading*>(context);
    bool clean = read.name != 0;
    if (clean && read.abbreviated) {
        int count = 0;
        memory::PREFIX_MATCH(read.length, count);
        clean = count == 1;
    }
    r.names_read.push_back({static_cast<std::uint32_t>(r.recent_merged(read.line, read.changing)),
                            read.name, static_cast<std::uint8_t>(read.loc), clean});
}

// Where the scanner opened a part; a rejected definition marks the part before.
void on_part(void* context, scan::PartOpened part, int loc) {
    auto& r = *static_cast<Reading*>(context);
    if (part == scan::PartOpened::definition_rejected) {
        if (r.parts.size() > 0) r.parts.add_marks(r.parts.size() - 1, REJECTED);
        return;
    }
    std::int64_t merged = r.merged;
    if (part == scan::PartOpened::named_program && !r.names_read.empty()) {
        merged = r.names_read.back().merged;
        loc = r.names_read.back().loc;
    }
    r.parts.add({merged, std::max(loc, 0), static_cast<unsigned>(part) & PART_KIND});
}

// Installs the watches for as long as it lives, on every way out.
struct Watching {
    explicit Watching(Reading& r) {
        input::LINE_WATCH = {on_line, &r};
        scan::MODULE_NAME_WATCH = {on_name, &r};
        scan::PART_WATCH = {on_part, &r};
    }
    ~Watching() {
        input::LINE_WATCH = {};
        scan::MODULE_NAME_WATCH = {};
        scan::PART_WATCH = {};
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
    r.starts.add(
        {r.merged, input::LOC - 2, (starred ? STARRED : 0) | (input::CHANGING ? CHANGING : 0)});
    if (!starred) return;
    ++r.chapter_count;
    std::string title = title_on_line();
    r.titles.add(title);
    if (r.first_title.empty()) r.first_title = title;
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
            if (token.value <= r.module_count) r.numbered.push_back(token.value);
        }
        k += token.length;
    }
}

// Who defines and who uses each module name, from the texts phase one stored;
// `text_module` gives the module whose scanning made each text.
void cross_references(Reading& r, const std::vector<int>& text_module) {
    r.uses.assign(memory::NAME_PTR + 1, NameUse{});
    collect_module_names(r);
    auto follow_chain = [&](memory::TEXT_POINTER first, std::vector<int>* defined) {
        int previous = 0;
        for (memory::TEXT_POINTER t = first; t != 0 && t < memory::MAX_TEXTS;
             t = memory::TEXT_LINK[t]) {
            if (defined) defined->push_back(text_module[t]);
            if (previous != 0) r.next_in_chain.emplace_back(previous, text_module[t]);
            previous = text_module[t];
        }
    };
    follow_chain(memory::TEXT_LINK[0], nullptr);
    for (NAME_POINTER p : r.module_names) follow_chain(memory::EQUIV[p], &r.uses[p].defined);
    for (memory::TEXT_POINTER t = 1; t < memory::TEXT_PTR; ++t)
        note_text_tokens(r, t, text_module[t]);
    std::sort(r.numbered.begin(), r.numbered.end());
    r.numbered.erase(std::unique(r.numbered.begin(), r.numbered.end()), r.numbered.end());
    std::sort(r.next_in_chain.begin(), r.next_in_chain.end());
    for (NameUse& u : r.uses) {
        std::sort(u.used.begin(), u.used.end());
        u.used.erase(std::unique(u.used.begin(), u.used.end()), u.used.end());
    }
}

} // namespace

// Whether the line in the buffer holds more than blanks in [from, to).
bool has_text(int from, int to) {
    for (int k = from; k < to && k < input::LIMIT; ++k)
        if (input::BUFFER[k] != ' ') return true;
    return false;
}

// ---------------------------------------------------------------- module starts

void Places::add(const Place& p) {
    std::size_t k = packed_.size();
    auto line = static_cast<std::uint32_t>(p.merged);
    std::uint32_t delta = line - last_;
    if (k % BLOCK == 0) {
        block_line_.push_back(line);
        delta = 0;
    } else if (delta >= DELTA_APART) {
        apart_.emplace_back(static_cast<std::uint32_t>(k), line);
        delta = DELTA_APART;
    }
    last_ = line;
    packed_.push_back(static_cast<std::uint16_t>(
        static_cast<unsigned>(p.loc) | ((p.marks & MARKS) << MARK_SHIFT) | (delta << DELTA_SHIFT)));
}

Place Places::at(std::size_t k) const {
    std::size_t first = k - k % BLOCK;
    std::uint32_t line = block_line_[k / BLOCK];
    for (std::size_t j = first + 1; j <= k; ++j) {
        std::uint32_t delta = packed_[j] >> DELTA_SHIFT;
        if (delta != DELTA_APART) {
            line += delta;
            continue;
        }
        auto found = std::lower_bound(
            apart_.begin(), apart_.end(),
            std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(j), 0));
        line = found->second;
    }
    return decode(k, line);
}

Place Places::decode(std::size_t k, std::uint32_t line) const {
    return {line, packed_[k] & 0xFF, marks(k)};
}

// The line of place k, the places before it read.
std::uint32_t Places::Cursor::line_after(std::size_t k) const {
    if (k % BLOCK == 0) return s_->block_line_[k / BLOCK];
    std::uint32_t delta = s_->packed_[k] >> DELTA_SHIFT;
    if (delta != DELTA_APART) return line_ + delta;
    std::size_t a = apart_;
    while (s_->apart_[a].first != k) ++a;
    return s_->apart_[a].second;
}

Place Places::Cursor::next() {
    line_ = line_after(k_);
    if (k_ % BLOCK != 0 && (s_->packed_[k_] >> DELTA_SHIFT) == DELTA_APART) ++apart_;
    return s_->decode(k_++, line_);
}

void Titles::add(std::string_view title) {
    std::size_t need = title.size() + 1;
    if (chunks_.empty() || used_.back() + need > CHUNK) {
        chunks_.push_back(std::make_unique<char[]>(CHUNK));
        used_.push_back(0);
    }
    char* at = chunks_.back().get() + used_.back();
    at[0] = static_cast<char>(title.size());
    std::copy(title.begin(), title.end(), at + 1);
    used_.back() += need;
}

std::string_view Titles::Cursor::next() {
    if (at_ >= t_->used_[chunk_]) {
        ++chunk_;
        at_ = 0;
    }
    const char* p = t_->chunks_[chunk_].get() + at_;
    auto n = static_cast<unsigned char>(p[0]);
    at_ += n + 1u;
    return std::string_view(p + 1, n);
}

std::int64_t Reading::recent_merged(std::int32_t line, bool changing) const {
    if (line == input::LINE && changing == input::CHANGING) return merged;
    for (std::int64_t m = merged - 1; m > 0 && m + static_cast<std::int64_t>(RECENT) > merged;
         --m) {
        const RecentLine& l = recent[static_cast<std::size_t>(m) % RECENT];
        if (l.line == line && l.changing == changing) return m;
    }
    return merged;
}

bool Reading::is_numbered(int module) const {
    return std::binary_search(numbered.begin(), numbered.end(), module);
}

int Reading::next_in_chain_of(int module) const {
    auto found = std::lower_bound(next_in_chain.begin(), next_in_chain.end(),
                                  std::pair<int, int>(module, 0));
    return found != next_in_chain.end() && found->first == module ? found->second : 0;
}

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
    cross_references(r, text_module);
    collect_macro_names(r);
    collect_identifier_names(r);
    if (!change.empty()) find_changed_modules(r, source, change);
}

// A module is changed when it holds a line of the change file, or when a line of the
// source was taken out of it: source lines that the reading skipped, counted in the
// source's own numbers, belong to the module of the line delivered before them.
void find_changed_modules(Reading& r, const std::string& source, const std::string& change) {
    Rereading again(r, source, change);
    ModuleStarts::Cursor starts(r.starts);
    int module = 0;        // the module of the last line delivered
    std::int32_t last = 0; // the last line of the source delivered
    auto mark = [&](int m) {
        if (m > 0) r.starts.add_marks(static_cast<std::size_t>(m) - 1, CHANGED);
    };
    while (again.next_line()) {
        bool from_change = input::CHANGING;
        if (!from_change) {
            if (input::LINE > last + 1) mark(module);
            last = input::LINE;
        }
        bool text_before = true; // the line holds text of the module before its first start
        bool first_start = true;
        while (!starts.done() && starts.peek().merged <= again.merged()) {
            ModuleStart s = starts.next();
            if (first_start) text_before = has_text(again.first_column(), s.loc);
            first_start = false;
            if (from_change && text_before) mark(module);
            module = static_cast<int>(starts.index());
        }
        if (from_change) mark(module);
    }
    // The source's count has gone one past its last line, looking for another.
    std::int32_t source_lines = (input::CHANGING ? input::OTHER_LINE : input::LINE) - 1;
    if (source_lines > last) mark(module);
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
    while (asm_next_ < lines.size() && lines[asm_next_].last < merged_) ++asm_next_;
    bool in_asm = asm_next_ < lines.size() && lines[asm_next_].first <= merged_;
    scan::ASM_MODE = in_asm && lines[asm_next_].mode;
    scan::ASM_ALL = in_asm && lines[asm_next_].all;
    prefixed_ = in_asm;
    input::GET_LINE();
    return !input::INPUT_HAS_ENDED;
}

} // namespace doc
