// What the book holds: a second reading of the input, module by module, split into
// the parts of each module and handed to a form; the module names and the index,
// gathered on the way, come last.
#include "doc/book.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "doc/render.h"
#include "doc/text.h"
#include "file_names/file_names.h"
#include "input/input.h"
#include "output/output.h"
#include "positions/positions.h"
#include "scan/scan.h"

namespace doc {

namespace {

// A string of codes as codes.
const ASCII_CODE* codes(const std::string& s) {
    return reinterpret_cast<const ASCII_CODE*>(s.data());
}

// The Pascal spelling of identifier `text` (codes), cut as rvorpex cuts it.
std::string spelled(std::string_view text) {
    ASCII_CODE out[output::MAX_ID_LENGTH + 2];
    int n = output::spell_identifier(reinterpret_cast<const ASCII_CODE*>(text.data()),
                                     static_cast<int>(text.size()), out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The text with Latin capitals made small, as Pascal compares identifiers.
std::string folded(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

} // namespace

namespace {

// The order of the index: by text in the Russian order, then by kind and bytes.
bool key_before(std::string_view a, std::string_view b) {
    int c = russian_compare(a.substr(1), b.substr(1));
    return c != 0 ? c < 0 : a < b;
}

} // namespace

// The two kinds of entries merged in the order of the index, numbered as they come.
class Book::Index final : public IndexList {
  public:
    explicit Index(const Book& book) : book_(book) {}
    void for_each(const std::function<void(const IndexEntry&)>& visit) const override {
        walk(&visit);
    }
    // Numbers the identifiers as the walk meets them.
    void number() const { walk(nullptr); }

  private:
    void walk(const std::function<void(const IndexEntry&)>* visit) const {
        const auto& ids = book_.identifiers_in_order_;
        const EntryLog& log = book_.entries_;
        std::size_t i = 0, k = 0;
        int id = 0;
        IndexEntry entry;
        while (i < ids.size() || k < log.size()) {
            bool identifier =
                k == log.size() || (i < ids.size() && key_before(ids[i]->key, log.key(k)));
            ++id;
            if (identifier) {
                if (visit)
                    (*visit)(*ids[i]);
                else
                    ids[i]->id = id;
                ++i;
                continue;
            }
            std::string_view key = log.key(k);
            entry.key = key;
            entry.id = id;
            entry.refs.clear();
            for (; k < log.size() && log.key(k) == key; ++k) {
                std::uint32_t ref = log.module(k) * 2;
                if (entry.refs.empty() || entry.refs.back() != ref) entry.refs.push_back(ref);
            }
            if (visit) (*visit)(entry);
        }
    }

    const Book& book_;
};

Book::Book(const Reading& r, BookForm& form, const std::string& source, const std::string& change,
           const ReadingTrace* trace)
    : r_(r), form_(form), source_(source), change_(change), starts_(r.starts), titles_(r.titles),
      parts_(r.parts), trace_(trace) {}

ChapterList::Iterator::Iterator(const Reading* r)
    : starts_(r ? r->starts : ModuleStarts::empty()), titles_(r ? r->titles : Titles::empty()),
      done_(r == nullptr) {
    if (!done_) advance();
}

void ChapterList::Iterator::advance() {
    while (!starts_.done()) {
        std::size_t k = starts_.index();
        if (starts_.next().has(STARRED)) {
            current_ = {static_cast<int>(k + 1), titles_.next()};
            return;
        }
    }
    done_ = true;
}

// ---------------------------------------------------------------- the frame

// The front: the title of the first chapter that has one, the names, the chapters.
void Book::begin() {
    Front front;
    front.source = file_names::shown_name(source_);
    if (!change_.empty()) front.change = file_names::shown_name(change_);
    front.modules = r_.module_count;
    if (!r_.first_title.empty()) front.title = &r_.first_title;
    front.chapters = ChapterList(&r_);
    place_messages(front);
    form_.open_book(*this, front);
}

void Book::end() {
    if (!replaced_pending_.empty()) place_replaced(nullptr, 0, 0, merged_ + 1, false);
    // Messages whose line never came stand at the end of the last module.
    here_.clear();
    for (std::size_t k = next_by_reading_; k < by_reading_.size(); ++k)
        here_.push_back(&shown_[by_reading_[k]]);
    for (int f = 0; f < 2; ++f)
        for (std::size_t k = next_in_file_[f]; k < in_file_[f].size(); ++k)
            here_.push_back(&shown_[in_file_[f][k]]);
    next_by_reading_ = by_reading_.size();
    next_in_file_[0] = in_file_[0].size();
    next_in_file_[1] = in_file_[1].size();
    if (!here_.empty()) {
        std::sort(here_.begin(), here_.end(),
                  [](const ShownMessage* a, const ShownMessage* b) { return a->id < b->id; });
        form_.messages_at_line(here_);
    }
    end_module();
    std::vector<std::string> full;
    std::vector<NameLine> names = name_lines(full);
    order_index();
    Index index(*this);
    if (trace_) {
        std::vector<ShownMessage> own;
        const auto& kept = trace_->messages();
        for (std::size_t k = shown_.size(); k < kept.size(); ++k)
            if (kept[k].stage == MessageStage::book) own.push_back(shown_message(k));
        if (!own.empty()) form_.book_messages(own);
    }
    form_.close_book(names, index);
}

// ---------------------------------------------------------------- lines and modules

void Book::line(const ASCII_CODE* b, int from, int to, std::int64_t merged, bool changing) {
    merged_ = merged;
    if (!replaced_pending_.empty()) place_replaced(b, from, to, merged, changing);
    int k = from;
    bool starts_here = false;
    while (!starts_.done() && starts_.peek().merged <= merged) {
        int n = static_cast<int>(starts_.index() + 1);
        ModuleStart s = starts_.next();
        k = std::min(k, to);
        int at = std::clamp(s.loc, k, to);
        segment(b, k, at);
        k = at + 2;
        begin_module(n, s, b, k, to);
        starts_here = true;
    }
    if (!starts_here && k >= to && (part_ == Part::commentary || part_ == Part::front)) {
        close_paragraph(); // a blank line ends a paragraph
        tell_messages_here();
        return;
    }
    segment(b, k, to);
    tell_messages_here();
    end_of_line();
}

// Opens module n at column k of its first line; a starred module's title is taken
// from the line.
void Book::begin_module(int n, const ModuleStart& s, const ASCII_CODE* b, int& k, int to) {
    end_module();
    module_ = n;
    replaced_held_ = std::move(replaced_pending_); // placed here by place_replaced
    replaced_pending_ = {};
    bool starred = s.has(STARRED);
    std::string_view title = starred ? titles_.next() : std::string_view();
    form_.open_module({n, starred, title, s.has(CHANGED)});
    if (starred) k = find_title(b, k, to).next;
    part_ = Part::commentary;
    program_name_ = 0;
    had_program_ = false;
}

// Closes the part open and the module, if one is open, with the lines it lost.
void Book::end_module() {
    close_part();
    if (module_ == 0) return;
    tell_module_lines();
    if (!replaced_held_.empty()) form_.replaced(replaced_held_);
    replaced_held_ = {};
    form_.close_module();
}

// Closes whatever part is open; a program part shows where its name is used.
void Book::close_part() {
    switch (part_) {
        case Part::front:
        case Part::commentary: close_paragraph(); break;
        case Part::definitions: form_.close_definitions(); break;
        case Part::header: break;
        case Part::program:
            form_.close_program(program_name_ != 0 ? &r_.uses[program_name_] : nullptr);
            break;
    }
}

// A line end inside a program part's name is one blank of the name.
void Book::end_of_line() {
    if (part_ == Part::header && !header_name_.empty() && header_name_.back() != ' ')
        header_name_ += ' ';
    form_.line_end();
}

// Hands line[from, to) to the part it belongs to, part after part.
void Book::segment(const ASCII_CODE* b, int from, int to) {
    int k = from;
    while (k < to) {
        switch (part_) {
            case Part::front:
                open_paragraph();
                form_.commentary(b, k, to);
                k = to;
                break;
            case Part::commentary: k = commentary_run(b, k, to); break;
            case Part::definitions: k = definitions_run(b, k, to); break;
            case Part::header: k = header_run(b, k, to); break;
            case Part::program: k = program_run(b, k, to); break;
        }
    }
}

void Book::open_paragraph() {
    if (paragraph_open_) return;
    form_.open_paragraph();
    paragraph_open_ = true;
}

void Book::close_paragraph() {
    if (!paragraph_open_) return;
    form_.close_paragraph();
    paragraph_open_ = false;
}

// The column where the scanner opened the next part on this line, from column k
// on; `to` when it opened none there.
int Book::next_part_at(int k, int to) {
    while (!parts_.done() && parts_.peek().merged < merged_) parts_.next(); // not reached
    if (parts_.done() || parts_.peek().merged != merged_) return to;
    return std::clamp(parts_.peek().loc, k, to);
}

// Commentary up to where the scanner opened a definition or a program part.
int Book::commentary_run(const ASCII_CODE* b, int k, int to) {
    int j = next_part_at(k, to);
    if (j > k) {
        bool blank = std::all_of(b + k, b + j, [](ASCII_CODE c) { return c == ' '; });
        if (!blank || paragraph_open_) {
            open_paragraph();
            form_.commentary(b, k, j);
        }
    }
    if (j >= to) return to;
    close_paragraph();
    return open_part(b, j, to);
}

// Definitions up to where the scanner opened the next definition or part.
int Book::definitions_run(const ASCII_CODE* b, int k, int to) {
    int j = next_part_at(k, to);
    int first = k;
    while (first < j && b[first] == ' ') ++first;
    // Blank lines before the part that ends the definitions are not theirs.
    if (first == j && j < to) return open_part(b, j, to);
    if (j > k) form_.definition_text(b, k, j);
    return j < to ? open_part(b, j, to) : to;
}

// Program text runs to the end of the module; it begins at its first sign, with no
// blanks before it.
int Book::program_run(const ASCII_CODE* b, int k, int to) {
    bool first = program_empty_;
    if (first) {
        while (k < to && b[k] == ' ') ++k;
        if (k == to) return to;
        program_empty_ = false;
    }
    form_.program_text(b, k, to, first);
    return to;
}

// Opens the part the scanner opened at column k, the "@" of its code; returns the
// column after the code.
int Book::open_part(const ASCII_CODE* b, int k, int to) {
    Place part = parts_.next();
    auto kind = static_cast<scan::PartOpened>(part.marks & PART_KIND);
    ASCII_CODE letter = k + 1 < to ? b[k + 1] : ' ';
    switch (kind) {
        case scan::PartOpened::definition:
            open_definition((letter | 0x20) == 'e' ? Definition::assembler_macro
                                                   : Definition::macro,
                            part.has(REJECTED));
            return std::min(k + 2, to);
        case scan::PartOpened::format:
            open_definition(Definition::format, false);
            return std::min(k + 2, to);
        case scan::PartOpened::program:
            open_program(false, (letter | 0x20) == 'a');
            return std::min(k + 2, to);
        default: open_header(k, letter == '('); return header_run(b, std::min(k + 2, to), to);
    }
}

// A definition, continuing the block of definitions before it if there is one.
void Book::open_definition(Definition kind, bool rejected) {
    bool continues = part_ == Part::definitions;
    if (!continues) close_part();
    part_ = Part::definitions;
    form_.open_definition(kind, continues, rejected);
}

// A program part named by the module name that begins at column k.
void Book::open_header(int k, bool assembler) {
    if (part_ == Part::definitions) form_.close_definitions();
    part_ = Part::header;
    header_line_ = merged_;
    header_loc_ = k;
    header_assembler_ = assembler;
    header_name_.clear();
}

// The name of a program part up to its "@>", then "+", "=" or "==" and the program.
int Book::header_run(const ASCII_CODE* b, int k, int to) {
    int j = k;
    while (j < to && !(b[j] == '@' && j + 1 < to && b[j + 1] == '>')) ++j;
    for (int i = k; i < j && header_name_.size() < MAX_SHOWN_NAME; ++i) {
        if (b[i] == ' ' && (header_name_.empty() || header_name_.back() == ' ')) continue;
        header_name_ += static_cast<char>(b[i]);
    }
    if (j >= to) return to;
    j += 2;
    while (j < to && (b[j] == ' ' || b[j] == '+')) ++j;
    if (j < to && b[j] == '=') ++j;
    if (j < to && b[j] == '=') ++j;
    while (!header_name_.empty() && header_name_.back() == ' ') header_name_.pop_back();
    open_program(true, header_assembler_);
    return j;
}

// A program part is "+≡" when an earlier module defined the same name; only the
// first one shows where the name is used.
void Book::open_program(bool named, bool assembler) {
    ProgramHead head{named, {}, assembler, false};
    NAME_POINTER p = 0;
    if (named) {
        const NameRead* read = name_read_at(header_line_, header_loc_);
        bool clean = read && read->clean;
        p = read ? read->name : 0;
        head.name =
            shown(p, clean, codes(header_name_), static_cast<int>(header_name_.size()), full_name_);
        if (!clean) p = 0;
    }
    close_part();
    head.continues = p != 0 && !r_.uses[p].defined.empty() && r_.uses[p].defined.front() != module_;
    program_name_ = head.continues ? 0 : p;
    part_ = Part::program;
    program_empty_ = true;
    had_program_ = true;
    form_.open_program(head);
}

// ---------------------------------------------------------------- replaced lines

// A change that follows another before the next line: the other only deleted lines.
void Book::replaced_line(const ASCII_CODE* p, int n, std::int32_t number, bool first) {
    if (first) hold_replaced();
    ReplacedLines& r = replaced_pending_;
    if (!r.runs.empty() && r.runs.back().second + 1 == number)
        r.runs.back().second = number;
    else
        r.runs.emplace_back(number, number);
    r.text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    r.text += '\n';
}

// Lines that a change replaced belong to the module that holds the first line put in
// their place, which may begin with it; lines only deleted, to the module that holds
// the line before them. Before the first module, they wait for it.
void Book::place_replaced(const ASCII_CODE* b, int from, int to, std::int64_t merged,
                          bool changing) {
    if (changing && !starts_.done() && starts_.peek().merged == merged) {
        int first = from;
        while (first < to && b[first] == ' ') ++first;
        if (starts_.peek().loc <= first) return; // the module begun here takes them
    }
    hold_replaced();
}

// The replaced lines not yet placed go to the module open, if there is one.
void Book::hold_replaced() {
    if (module_ == 0 || replaced_pending_.empty()) return;
    ReplacedLines& held = replaced_held_;
    for (const auto& run : replaced_pending_.runs) {
        if (!held.runs.empty() && held.runs.back().second + 1 == run.first)
            held.runs.back().second = run.second;
        else
            held.runs.push_back(run);
    }
    held.text += replaced_pending_.text;
    replaced_pending_ = {};
}

// ---------------------------------------------------------------- module names

// The name read at column `loc` of the `merged`th line, if the first reading read one
// there; the names are asked for in the order of the source.
const NameRead* Book::name_read_at(std::int64_t merged, int loc) {
    const auto& reads = r_.names_read;
    auto before = [&](const NameRead& n) {
        return n.merged < merged || (n.merged == merged && n.loc < loc);
    };
    while (next_name_ < reads.size() && before(reads[next_name_])) ++next_name_;
    if (next_name_ < reads.size() && reads[next_name_].merged == merged &&
        reads[next_name_].loc == loc)
        return &reads[next_name_++];
    return nullptr;
}

// How name p shows: as `written` when it did not resolve cleanly, else by its full
// name, kept in `full`.
NameShown Book::shown(NAME_POINTER p, bool clean, const ASCII_CODE* written, int n,
                      std::string& full) {
    if (p == 0 || !clean) return {NameShown::State::unresolved, written, n, 0};
    full = module_name_codes(p);
    const NameUse& u = r_.uses[p];
    NameShown::State state =
        u.defined.empty() ? NameShown::State::undefined : NameShown::State::defined;
    return {state, codes(full), static_cast<int>(full.size()),
            u.defined.empty() ? 0 : u.defined.front()};
}

NameShown Book::module_name(std::int64_t merged, int loc, const ASCII_CODE* written, int n) {
    const NameRead* read = name_read_at(merged, loc);
    if (read) return shown(read->name, read->clean, written, n, full_name_);
    return shown(0, false, written, n, full_name_);
}

// Every module name in the order of the index, with its full name kept in `full`.
std::vector<NameLine> Book::name_lines(std::vector<std::string>& full) {
    std::vector<NAME_POINTER> names = r_.module_names;
    full.assign(memory::NAME_PTR + 1, std::string());
    for (NAME_POINTER p : names) full[p] = module_name_codes(p);
    std::sort(names.begin(), names.end(), [&](NAME_POINTER a, NAME_POINTER b) {
        return russian_compare(full[a], full[b]) < 0;
    });
    std::vector<NameLine> lines;
    lines.reserve(names.size());
    for (NAME_POINTER p : names)
        lines.push_back({shown(p, true, nullptr, 0, full[p]), &r_.uses[p]});
    return lines;
}

// ---------------------------------------------------------------- the index

// The text of an entry "@^", "@." or "@:" into key_, with a run of blanks as one
// blank and no blank at either end, so that entries differing only in blanks are
// one; false when nothing but blanks is left.
bool Book::append_blanks_as_one(const ASCII_CODE* p, int n) {
    bool blank_before = false;
    for (int k = 0; k < n; ++k) {
        if (p[k] == charset::BLANK) {
            blank_before = key_.size() > 1;
            continue;
        }
        if (blank_before) key_ += ' ';
        blank_before = false;
        key_ += static_cast<char>(p[k]);
    }
    return key_.size() > 1;
}

// An entry of the index met in the current module; the opening text has none.
IndexEntry* Book::add_to_index(char kind, const ASCII_CODE* p, int n, bool underlined) {
    if (module_ == 0 || n <= 0) return nullptr;
    key_.assign(1, kind);
    if (kind != 'i') {
        if (append_blanks_as_one(p, n)) entries_.add(key_, static_cast<std::uint32_t>(module_));
        return nullptr;
    }
    key_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    auto found = identifiers_.find(key_);
    if (found == identifiers_.end()) {
        found = identifiers_.emplace(key_, IndexEntry{}).first;
        found->second.key = found->first;
    }
    std::vector<std::uint32_t>& refs = found->second.refs;
    std::uint32_t ref = static_cast<std::uint32_t>(module_) * 2 + (underlined ? 1 : 0);
    if (!refs.empty() && refs.back() / 2 == ref / 2)
        refs.back() |= ref & 1;
    else
        refs.push_back(ref);
    return &found->second;
}

// ---------------------------------------------------------------- links of identifiers

IdentifierLink Book::identifier(const ASCII_CODE* p, int n, Mark mark) {
    IndexEntry* e = add_to_index('i', p, n, mark != Mark::plain);
    return e ? link_of(*e, mark) : IdentifierLink{};
}

// An identifier of commentary links where rvorpex read it in the program: to an entry
// of the index, made now when the program text that holds it comes later. rvorpex
// reads a one-letter identifier as a sign, not as a name, so one always links.
IdentifierLink Book::mention(const ASCII_CODE* p, int n) {
    if (n <= 0) return {};
    key_.assign(1, 'i');
    key_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    auto found = identifiers_.find(key_);
    if (found == identifiers_.end()) {
        std::string_view text(key_);
        text.remove_prefix(1);
        if (n > 1 && !is_macro_name(text) &&
            !std::binary_search(r_.identifiers.begin(), r_.identifiers.end(), text))
            return {};
        found = identifiers_.emplace(key_, IndexEntry{}).first;
        found->second.key = found->first;
    }
    return link_of(found->second, Mark::plain);
}

// The anchor of an identifier is given when it is first met. A macro is defined where
// its definition names it, any other identifier where "@!" marks it; the first such
// place holds the anchor (rvorpex's name table tells which names are macros).
IdentifierLink Book::link_of(IndexEntry& e, Mark mark) {
    if (e.anchor == 0) {
        e.anchor = ++anchors_;
        e.macro = is_macro_name(e.text());
        if (!e.macro) e.spelling = spelled(e.text());
    }
    bool defines = mark == (e.macro ? Mark::defined : Mark::marked);
    bool here = defines && !e.anchored;
    if (here) e.anchored = true;
    return {e.anchor, here, e.macro, e.spelling};
}

// A record is the key's length (one byte, or 255 and four bytes for a key of 255 or
// more), the key, and the module.
void EntryLog::add(std::string_view key, std::uint32_t module) {
    key = key.substr(0, LONGEST_KEY);
    // The same entry again in the same module adds nothing.
    if (!at_.empty() && this->module(at_.size() - 1) == module && this->key(at_.size() - 1) == key)
        return;
    bool long_key = key.size() >= LONG_KEY;
    std::size_t head = long_key ? 1 + sizeof(std::uint32_t) : 1;
    std::size_t need = head + key.size() + sizeof module;
    if (used_ + need > CHUNK) {
        chunks_.push_back(std::make_unique<char[]>(CHUNK));
        used_ = 0;
    }
    char* at = chunks_.back().get() + used_;
    at[0] = static_cast<char>(long_key ? LONG_KEY : key.size());
    if (long_key) {
        auto length = static_cast<std::uint32_t>(key.size());
        std::memcpy(at + 1, &length, sizeof length);
    }
    std::memcpy(at + head, key.data(), key.size());
    std::memcpy(at + head + key.size(), &module, sizeof module);
    at_.push_back(static_cast<std::uint32_t>((chunks_.size() - 1) * CHUNK + used_));
    used_ += need;
}

std::string_view EntryLog::key_at(const char* r) {
    auto length = static_cast<unsigned char>(r[0]);
    if (length < LONG_KEY) return std::string_view(r + 1, length);
    std::uint32_t long_length;
    std::memcpy(&long_length, r + 1, sizeof long_length);
    return std::string_view(r + 1 + sizeof long_length, long_length);
}

std::string_view EntryLog::key(std::size_t k) const { return key_at(record(k)); }

std::uint32_t EntryLog::module(std::size_t k) const {
    std::string_view text = key(k);
    std::uint32_t m;
    std::memcpy(&m, text.data() + text.size(), sizeof m);
    return m;
}

// By key in the order of the index, then by module; records met in the same order
// stay in it.
void EntryLog::sort() {
    // Records were met in the order of their places: the tie keeps that order, with no
    // buffer beside the records.
    std::sort(at_.begin(), at_.end(), [&](std::uint32_t a, std::uint32_t b) {
        std::string_view x = key_at(at(a)), y = key_at(at(b));
        if (x != y) return key_before(x, y);
        return a < b;
    });
}

// The entries in the order of the index, numbered, with the aliases found.
void Book::order_index() {
    identifiers_in_order_.clear();
    identifiers_in_order_.reserve(identifiers_.size());
    for (auto& [key, entry] : identifiers_) identifiers_in_order_.push_back(&entry);
    std::sort(identifiers_in_order_.begin(), identifiers_in_order_.end(),
              [](const IndexEntry* a, const IndexEntry* b) { return key_before(a->key, b->key); });
    entries_.sort();
    Index(*this).number();
    find_aliases(identifiers_in_order_);
}

// Identifiers that the Pascal file writes alike although they differ in more than
// letter case, and identifiers that the Pascal file writes as a reserved word: one
// warning per group of identifiers sharing a Pascal spelling, each group linked once
// in the index. A macro's name is replaced before the Pascal file is written, so it
// has no Pascal spelling to clash; an identifier met only in commentary is no
// identifier of the program.
void Book::find_aliases(std::vector<IndexEntry*>& entries) {
    std::vector<SpelledEntry> forms;
    for (IndexEntry* e : entries)
        if (e->kind() == 'i' && !e->refs.empty() && !is_macro_name(e->text()))
            forms.push_back({folded(spelled(e->text())), folded(e->text()), e});
    // In the order of the index within each group, since entries are in that order.
    std::stable_sort(forms.begin(), forms.end(), [](const SpelledEntry& a, const SpelledEntry& b) {
        return a.pascal < b.pascal;
    });
    for (std::size_t first = 0; first < forms.size();) {
        std::size_t last = first + 1;
        while (last < forms.size() && forms[last].pascal == forms[first].pascal) ++last;
        report_group(std::span<const SpelledEntry>(forms.data() + first, last - first));
        first = last;
    }
}

// One group of identifiers with one Pascal spelling, in the order of the index: the
// first member is linked with every member written otherwise, and a member written
// as the first but for letter case with the first member written otherwise.
void Book::report_group(std::span<const SpelledEntry> group) {
    bool reserved = is_reserved_word(codes(group.front().pascal),
                                     static_cast<int>(group.front().pascal.size()));
    const SpelledEntry* other = nullptr;
    for (const SpelledEntry& m : group)
        if (m.text != group.front().text) {
            other = &m;
            break;
        }
    if (!reserved && other == nullptr) return;
    for (const SpelledEntry& m : group) {
        m.entry->reserved = reserved;
        if (&m == &group.front() || other == nullptr) continue;
        IndexEntry* partner = m.text != group.front().text ? group.front().entry : other->entry;
        if (m.entry == partner) continue;
        partner->aliases.push_back(m.entry);
        m.entry->aliases.push_back(partner);
    }
    warn_of_group(group, reserved);
}

// "! Идентификаторы a, b, c и ещё N совпадут в Pascal: S", or, for a reserved word,
// "! Идентификатор a совпадёт в Pascal со служебным словом s".
void Book::warn_of_group(std::span<const SpelledEntry> group, bool reserved) {
    constexpr std::size_t SHOWN = 3;
    std::size_t shown = group.size() <= SHOWN + 1 ? group.size() : SHOWN;
    bool one = group.size() == 1;
    if (one)
        diagnostics::print_nl("! Идентификатор ");
    else
        diagnostics::print_nl("! Идентификаторы ");
    for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0 && k + 1 == group.size())
            diagnostics::print(" и ");
        else if (k > 0)
            diagnostics::print(", ");
        diagnostics::print_raw(group[k].entry->text());
    }
    if (shown < group.size()) {
        diagnostics::print(" и ещё ");
        diagnostics::print_int(static_cast<std::int64_t>(group.size() - shown));
    }
    if (reserved) {
        if (one)
            diagnostics::print(" совпадёт в Pascal со служебным словом ");
        else
            diagnostics::print(" совпадут в Pascal со служебным словом ");
        diagnostics::print_raw(group.front().pascal);
    } else {
        diagnostics::print(" совпадут в Pascal: ");
        diagnostics::print_raw(spelled(group.front().entry->text()));
    }
    diagnostics::raise_to_warning();
}

bool Book::is_macro_name(std::string_view text) const {
    return std::binary_search(r_.macro_names.begin(), r_.macro_names.end(), text);
}

// ---------------------------------------------------------------- the map

// Message k as the book shows it; a message of the reading or of phase two that has
// a place stands beside a line of the book.
ShownMessage Book::shown_message(std::size_t k) const {
    const KeptMessage& m = trace_->messages()[k];
    ShownMessage s{static_cast<int>(k + 1), m.level, m.text, {}, m.line, false};
    if (m.line > 0 && m.stage != MessageStage::book) {
        s.file = m.change_file ? change_shown_ : source_shown_;
        s.at_line = m.stage == MessageStage::phase_two || m.merged > 0;
    }
    return s;
}

// The messages of the reading and of phase two go to the front; each that has a
// place waits for its line: a message of the reading for the line it was read at,
// one of phase two for the line of its file that its token was spelled on.
void Book::place_messages(Front& front) {
    if (!trace_) return;
    source_shown_ = file_names::shown_name(source_);
    if (!change_.empty()) change_shown_ = file_names::shown_name(change_);
    const auto& kept = trace_->messages();
    for (std::size_t k = 0; k < kept.size() && kept[k].stage != MessageStage::book; ++k) {
        shown_.push_back(shown_message(k));
        if (!shown_.back().at_line) continue;
        if (kept[k].stage == MessageStage::reading)
            by_reading_.push_back(k);
        else
            in_file_[kept[k].change_file ? 1 : 0].push_back(k);
    }
    for (auto& list : in_file_)
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t a, std::size_t b) { return kept[a].line < kept[b].line; });
    front.messages = shown_;
    front.messages_not_kept = trace_->messages_not_kept();
    if (positions::MAP) {
        dropped_before_[0] = positions::MAP->lines_dropped[0];
        dropped_before_[1] = positions::MAP->lines_dropped[1];
    }
}

// The messages that stand at the line just handed over: those of the reading read
// there, and those of phase two on it (or on a line of its file before it that the
// reading never delivered).
void Book::tell_messages_here() {
    if (shown_.empty()) return;
    here_.clear();
    const auto& kept = trace_->messages();
    while (next_by_reading_ < by_reading_.size() &&
           kept[by_reading_[next_by_reading_]].merged <= merged_)
        here_.push_back(&shown_[by_reading_[next_by_reading_++]]);
    int f = input::CHANGING ? 1 : 0;
    std::int32_t line = input::LINE;
    if (positions::MAP) line += positions::MAP->lines_dropped[f] - dropped_before_[f];
    auto& in_file = in_file_[f];
    std::size_t& next = next_in_file_[f];
    while (next < in_file.size() && kept[in_file[next]].line <= line)
        here_.push_back(&shown_[in_file[next++]]);
    if (here_.empty()) return;
    std::sort(here_.begin(), here_.end(),
              [](const ShownMessage* a, const ShownMessage* b) { return a->id < b->id; });
    form_.messages_at_line(here_);
}

// The lines of the Pascal file that the module being closed produced.
void Book::tell_module_lines() {
    if (!trace_) return;
    std::vector<LineRange> ranges = trace_->module_lines().ranges(module_);
    if (ranges.empty() && !had_program_) return;
    form_.module_lines(ranges, trace_->module_lines().ranges_not_kept(module_), had_program_);
}

std::string pascal_spelling(const IndexEntry& e) {
    std::string_view text = e.text();
    bool cyrillic = std::any_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 128; });
    return e.kind() == 'i' && cyrillic ? spelled(text) : std::string();
}

namespace {

void on_replaced(void* book, const ASCII_CODE* p, int n, std::int32_t number, bool first) {
    static_cast<Book*>(book)->replaced_line(p, n, number, first);
}

// Tells the book of the lines that the change file replaces, for as long as it lives.
struct WatchingReplaced {
    explicit WatchingReplaced(Book& book) { input::REPLACED_WATCH = {on_replaced, &book}; }
    ~WatchingReplaced() { input::REPLACED_WATCH = {}; }
    WatchingReplaced(const WatchingReplaced&) = delete;
    WatchingReplaced& operator=(const WatchingReplaced&) = delete;
};

} // namespace

void read_into(Book& book, const Reading& reading, const std::string& source,
               const std::string& change) {
    book.begin();
    {
        Rereading again(reading, source, change);
        WatchingReplaced watching(book);
        while (again.next_line())
            book.line(input::BUFFER, again.first_column(), input::LIMIT, again.merged(),
                      input::CHANGING);
    }
    book.end();
}

} // namespace doc
