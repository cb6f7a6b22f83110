// Writing the book: a second reading of the input, module by module, into HTML;
// the names and the index, gathered on the way, come last.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "doc/book.h"
#include "doc/render.h"
#include "doc/style.h"
#include "doc/text.h"
#include "file_names/file_names.h"
#include "input/input.h"
#include "output/output.h"

namespace doc {

namespace {

constexpr std::string_view IDENTICAL = "\xE2\x89\xA1";   // ≡
constexpr std::string_view LEFT_ANGLE = "\xE2\x9F\xA8";  // ⟨
constexpr std::string_view RIGHT_ANGLE = "\xE2\x9F\xA9"; // ⟩
constexpr std::string_view ARROW = "\xE2\x86\x92";       // →
constexpr std::size_t FLUSH_AT = 1 << 16;

const ASCII_CODE* codes(const std::string& s) {
    return reinterpret_cast<const ASCII_CODE*>(s.data());
}

// One entry of the index: an identifier (kind 'i') or an entry "@^", "@." or "@:".
struct IndexEntry {
    std::vector<std::uint32_t> refs; // module * 2, plus 1 where underlined
    int id = 0;                      // its number in the book, from 1
    std::vector<const std::string*> aliases;
};

void append_module_link(std::string& out, int n, bool underlined) {
    out += "<a href=\"#m";
    append_int(out, n);
    out += underlined ? "\"><u>" : "\">";
    append_int(out, n);
    out += underlined ? "</u></a>" : "</a>";
}

void append_module_list(std::string& out, const std::vector<int>& modules) {
    for (std::size_t k = 0; k < modules.size(); ++k) {
        if (k > 0) out += ", ";
        append_module_link(out, modules[k], false);
    }
}

enum class Part { front, commentary, definitions, header, program };

class Writer {
  public:
    Writer(const Reading& r, platform::TextOut& file, const std::string& source,
           const std::string& change);
    void begin();
    void line(const ASCII_CODE* b, int from, int to, std::int64_t merged);
    void end();

  private:
    // ---- parts of a module
    void begin_module(int n, const ASCII_CODE* b, int& k, int to);
    void end_module();
    void segment(const ASCII_CODE* b, int from, int to);
    int commentary_run(const ASCII_CODE* b, int k, int to);
    int definitions_run(const ASCII_CODE* b, int k, int to);
    int header_run(const ASCII_CODE* b, int k, int to);
    int open_major(const ASCII_CODE* b, int k, int to);
    void open_definitions();
    void open_program(bool named, bool assembler);
    void close_part();
    void open_paragraph();
    void close_paragraph();
    void end_of_line();
    void flush_pending_lines();
    // ---- names and the index
    const NameRead* name_read_at(std::int64_t merged, int loc);
    void append_name(std::string& out, NAME_POINTER p, bool clean, const ASCII_CODE* written,
                     int n);
    void append_name_text(std::string& out, const ASCII_CODE* p, int n);
    void add_to_index(char kind, const ASCII_CODE* p, int n, bool underlined);
    void write_contents();
    void write_names();
    void write_index();
    void find_aliases(std::vector<std::pair<const std::string*, IndexEntry*>>& entries);
    void flush();

    static void on_identifier(void* w, const ASCII_CODE* p, int n, bool underlined);
    static void on_index_entry(void* w, char kind, const ASCII_CODE* p, int n);
    static void on_module_name(void* w, long long tag, int loc, const ASCII_CODE* p, int n,
                               std::string& out);

    const Reading& r_;
    platform::TextOut& file_;
    std::string source_, change_;
    std::string out_;

    Code inline_code_{nullptr, true};       // program text inside commentary
    Commentary text_{&inline_code_};        // commentary of modules and the opening text
    Code comment_inline_{nullptr, true};    // program text inside comments
    Commentary comments_{&comment_inline_}; // comments and "@t" texts in program text
    Code code_{&comments_, false};          // definitions and program parts
    Code name_inline_{nullptr, true};
    Commentary name_text_{&name_inline_}; // module names and chapter titles

    Part part_ = Part::front;
    int module_ = 0;
    std::size_t next_start_ = 0;
    std::size_t next_name_ = 0;
    std::int64_t merged_ = 0;
    bool paragraph_open_ = false;
    int pending_lines_ = 0;         // line ends held back inside a block of program text
    bool program_empty_ = false;    // nothing of the program part written yet
    NAME_POINTER program_name_ = 0; // the name this module's program part defines first
    // The module name that opens a program part, while it is read.
    std::int64_t header_line_ = 0;
    int header_loc_ = 0;
    bool header_assembler_ = false;
    std::string header_name_;

    std::unordered_map<std::string, IndexEntry> index_;
    std::string key_;
};

Writer::Writer(const Reading& r, platform::TextOut& file, const std::string& source,
               const std::string& change)
    : r_(r), file_(file), source_(source), change_(change) {
    code_.events = {this, on_identifier, on_index_entry, on_module_name};
    text_.events = {this, nullptr, on_index_entry, nullptr};
    comments_.events = {this, nullptr, on_index_entry, nullptr};
    out_.reserve(2 * FLUSH_AT);
}

void Writer::flush() {
    file_.write(codes(out_), out_.size());
    out_.clear();
}

// ---------------------------------------------------------------- the frame

// The book's title: the title of its first chapter, else the source's name.
void Writer::begin() {
    std::string name = file_names::shown_name(source_);
    const std::string* chapter = nullptr;
    for (std::size_t k = 0; k < r_.starts.size() && !chapter; ++k)
        if (r_.starts[k].starred && !r_.titles[k + 1].empty()) chapter = &r_.titles[k + 1];
    out_ += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    if (chapter) {
        append_html(out_, *chapter);
        out_ += " — ";
    }
    append_html(out_, name);
    out_ += "</title>\n<style>";
    out_ += STYLE;
    out_ += "</style>\n</head>\n<body>\n<header>\n<h1>";
    if (chapter)
        append_name_text(out_, codes(*chapter), static_cast<int>(chapter->size()));
    else
        append_html(out_, name);
    out_ += "</h1>\n<p class=\"sub\">";
    append_html(out_, name);
    if (!change_.empty()) {
        out_ += " с файлом изменений ";
        append_html(out_, file_names::shown_name(change_));
    }
    out_ += "; модулей: ";
    append_int(out_, r_.module_count);
    out_ += "</p>\n<nav class=\"top\">";
    bool chapters = std::any_of(r_.starts.begin(), r_.starts.end(),
                                [](const ModuleStart& s) { return s.starred; });
    if (chapters) out_ += "<a href=\"#contents\">Содержание</a>";
    out_ +=
        "<a href=\"#names\">Имена модулей</a><a href=\"#index\">Указатель</a></nav>\n</header>\n";
    if (chapters) write_contents();
    out_ += "<div class=\"front\">\n";
}

void Writer::write_contents() {
    out_ += "<nav id=\"contents\">\n<h2>Содержание</h2>\n<ol>\n";
    for (std::size_t k = 0; k < r_.starts.size(); ++k) {
        if (!r_.starts[k].starred) continue;
        int n = static_cast<int>(k + 1);
        out_ += "<li><a href=\"#m";
        append_int(out_, n);
        out_ += "\"><span class=\"tn\">";
        append_int(out_, n);
        out_ += ".</span>";
        const std::string& title = r_.titles[n];
        append_name_text(out_, codes(title), static_cast<int>(title.size()));
        out_ += "</a></li>\n";
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ol>\n</nav>\n";
}

void Writer::end() {
    end_module();
    out_ += module_ == 0 ? "</div>\n" : "</main>\n";
    write_names();
    write_index();
    out_ += "</body>\n</html>\n";
    flush();
}

// ---------------------------------------------------------------- lines and modules

void Writer::line(const ASCII_CODE* b, int from, int to, std::int64_t merged) {
    merged_ = merged;
    code_.line_tag = merged;
    int k = from;
    bool starts_here = false;
    while (next_start_ < r_.starts.size() && r_.starts[next_start_].merged <= merged) {
        const ModuleStart& s = r_.starts[next_start_];
        k = std::min(k, to);
        int at = std::clamp(static_cast<int>(s.loc), k, to);
        segment(b, k, at);
        k = at + 2;
        begin_module(static_cast<int>(++next_start_), b, k, to);
        starts_here = true;
    }
    if (!starts_here && k >= to && (part_ == Part::commentary || part_ == Part::front)) {
        close_paragraph(); // a blank line ends a paragraph
        return;
    }
    segment(b, k, to);
    end_of_line();
}

void Writer::begin_module(int n, const ASCII_CODE* b, int& k, int to) {
    end_module();
    if (module_ == 0) out_ += "</div>\n<main>\n";
    if (out_.size() > FLUSH_AT) flush();
    module_ = n;
    const ModuleStart& s = r_.starts[n - 1];
    bool changed = static_cast<std::size_t>(n) < r_.changed.size() && r_.changed[n];
    out_ +=
        changed ? "<section class=\"module changed\" id=\"m" : "<section class=\"module\" id=\"m";
    append_int(out_, n);
    out_ += s.starred ? "\">\n<h2 class=\"mh ch\"><a class=\"mn\" href=\"#m"
                      : "\">\n<h3 class=\"mh\"><a class=\"mn\" href=\"#m";
    append_int(out_, n);
    out_ += "\">";
    append_int(out_, n);
    out_ += ".</a>";
    if (s.starred) {
        // The title is the text up to the first period of this line.
        out_ += ' ';
        const std::string& title = r_.titles[n];
        append_name_text(out_, codes(title), static_cast<int>(title.size()));
        while (k < to && b[k] == ' ') ++k;
        while (k < to && b[k] != '.') ++k;
        if (k < to) ++k;
    }
    if (changed)
        out_ += "<span class=\"chg\" title=\"модуль изменён файлом изменений\">изменён</span>";
    out_ += s.starred ? "</h2>\n" : "</h3>\n";
    part_ = Part::commentary;
    text_.reset();
    program_name_ = 0;
}

void Writer::end_module() {
    close_part();
    if (module_ == 0) return;
    out_ += "</section>\n";
}

void Writer::close_part() {
    switch (part_) {
        case Part::front:
        case Part::commentary: close_paragraph(); break;
        case Part::definitions:
            code_.finish(out_);
            out_ += "</pre>\n";
            break;
        case Part::header:
        case Part::program:
            if (part_ == Part::header) break;
            code_.finish(out_);
            out_ += "</pre>\n";
            if (program_name_ != 0) {
                const NameUse& u = r_.uses[program_name_];
                out_ += "<p class=\"xr\">";
                if (u.used.empty()) {
                    out_ += "Нигде не используется.";
                } else {
                    out_ += "Используется в ";
                    append_module_list(out_, u.used);
                    out_ += '.';
                }
                out_ += "</p>\n";
                if (u.defined.size() > 1) {
                    out_ += "<p class=\"xr\">См. также ";
                    append_module_list(out_,
                                       std::vector<int>(u.defined.begin() + 1, u.defined.end()));
                    out_ += ".</p>\n";
                }
            }
            out_ += "</div>\n";
            break;
    }
    pending_lines_ = 0;
}

void Writer::end_of_line() {
    switch (part_) {
        case Part::front:
        case Part::commentary:
            if (paragraph_open_) out_ += '\n';
            break;
        case Part::definitions:
        case Part::program: ++pending_lines_; break;
        case Part::header:
            if (!header_name_.empty() && header_name_.back() != ' ') header_name_ += ' ';
            break;
    }
    if (out_.size() > FLUSH_AT && !paragraph_open_ && pending_lines_ == 0)
        flush();
    else if (out_.size() > 4 * FLUSH_AT)
        flush();
}

void Writer::flush_pending_lines() {
    out_.append(static_cast<std::size_t>(pending_lines_), '\n');
    pending_lines_ = 0;
}

void Writer::segment(const ASCII_CODE* b, int from, int to) {
    int k = from;
    while (k < to) {
        switch (part_) {
            case Part::front:
                open_paragraph();
                text_.render(b, k, to, out_);
                k = to;
                break;
            case Part::commentary: k = commentary_run(b, k, to); break;
            case Part::definitions: k = definitions_run(b, k, to); break;
            case Part::header: k = header_run(b, k, to); break;
            case Part::program:
                if (program_empty_) {
                    // The program text begins at its first sign: no blanks before it.
                    while (k < to && b[k] == ' ') ++k;
                    if (k == to) break;
                    program_empty_ = false;
                    pending_lines_ = 0;
                }
                flush_pending_lines();
                code_.render(b, k, to, out_, false);
                k = to;
                break;
        }
    }
}

void Writer::open_paragraph() {
    if (paragraph_open_) return;
    out_ += "<p>";
    paragraph_open_ = true;
}

void Writer::close_paragraph() {
    if (!paragraph_open_) return;
    text_.finish(out_);
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    out_ += "</p>\n";
    paragraph_open_ = false;
}

// Commentary up to the control code that opens a definition or a program part; an
// "@" always takes the character after it, as the scanner pairs them.
int Writer::commentary_run(const ASCII_CODE* b, int k, int to) {
    int j = k;
    while (j < to) {
        const void* at = std::memchr(b + j, '@', static_cast<std::size_t>(to - j));
        if (at == nullptr) {
            j = to;
            break;
        }
        j = static_cast<int>(static_cast<const ASCII_CODE*>(at) - b);
        if (j + 1 < to && is_major(b[j + 1])) break;
        j += 2;
    }
    j = std::min(j, to);
    if (j > k) {
        bool blank = std::all_of(b + k, b + j, [](ASCII_CODE c) { return c == ' '; });
        if (!blank || paragraph_open_) {
            open_paragraph();
            text_.render(b, k, j, out_);
        }
    }
    if (j >= to) return to;
    close_paragraph();
    return open_major(b, j, to);
}

int Writer::definitions_run(const ASCII_CODE* b, int k, int to) {
    int first = k;
    while (first < to && b[first] == ' ') ++first;
    // Blank lines before the part that ends the definitions are not theirs.
    if (first + 1 < to && b[first] == '@' && is_major(b[first + 1]))
        return open_major(b, first, to);
    flush_pending_lines();
    int j = code_.render(b, k, to, out_, true);
    return j < to ? open_major(b, j, to) : to;
}

int Writer::open_major(const ASCII_CODE* b, int k, int to) {
    switch (b[k + 1]) {
        case 'd':
        case 'D':
        case 'e':
        case 'E':
        case 'f':
        case 'F': {
            open_definitions();
            bool format = b[k + 1] == 'f' || b[k + 1] == 'F';
            bool assembler = b[k + 1] == 'e' || b[k + 1] == 'E';
            out_ += format      ? "<b>format</b>"
                    : assembler ? "<b>define</b> <span class=\"q\">asm</span>"
                                : "<b>define</b>";
            if (!format) code_.define_next();
            return k + 2;
        }
        case 'p':
        case 'P': open_program(false, false); return k + 2;
        case 'a':
        case 'A': open_program(false, true); return k + 2;
        default:
            if (part_ == Part::definitions) {
                code_.finish(out_);
                out_ += "</pre>\n";
                pending_lines_ = 0;
            }
            part_ = Part::header;
            header_line_ = merged_;
            header_loc_ = k;
            header_assembler_ = b[k + 1] == '(';
            header_name_.clear();
            return header_run(b, k + 2, to);
    }
}

void Writer::open_definitions() {
    if (part_ == Part::definitions) {
        code_.finish(out_);
        flush_pending_lines();
        return;
    }
    close_part();
    out_ += "<pre class=\"code defs\">";
    part_ = Part::definitions;
    code_.reset();
}

// The name of a program part up to its "@>", then "+", "=" or "==" and the program.
int Writer::header_run(const ASCII_CODE* b, int k, int to) {
    int j = k;
    while (j < to && !(b[j] == '@' && j + 1 < to && b[j + 1] == '>')) ++j;
    for (int i = k; i < j && header_name_.size() < Code::MAX_NAME; ++i) {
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

void Writer::open_program(bool named, bool assembler) {
    NAME_POINTER p = 0;
    const NameRead* read = named ? name_read_at(header_line_, header_loc_) : nullptr;
    if (part_ == Part::definitions) {
        code_.finish(out_);
        out_ += "</pre>\n";
    } else {
        close_part();
    }
    out_ += "<div class=\"pp\">\n<div class=\"ph\">";
    if (!named) {
        out_ += "<span class=\"prg\">Программа</span>";
    } else {
        bool clean = read && read->clean;
        p = read ? read->name : 0;
        append_name(out_, p, clean, codes(header_name_), static_cast<int>(header_name_.size()));
        if (!clean) p = 0;
    }
    if (assembler) out_ += " <span class=\"q\">(ассемблер)</span>";
    bool continues = p != 0 && !r_.uses[p].defined.empty() && r_.uses[p].defined.front() != module_;
    out_ += continues ? " +" : " ";
    out_ += IDENTICAL;
    out_ += "</div>\n<pre class=\"code\">";
    program_name_ = continues ? 0 : p;
    part_ = Part::program;
    program_empty_ = true;
    pending_lines_ = 0;
    code_.reset();
}

// ---------------------------------------------------------------- module names

const NameRead* Writer::name_read_at(std::int64_t merged, int loc) {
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

void Writer::append_name_text(std::string& out, const ASCII_CODE* p, int n) {
    name_text_.reset();
    name_text_.render(p, 0, n, out);
    name_text_.finish(out);
}

// ⟨Full name N⟩ as a link to the module that defines it; a name that did not resolve
// cleanly as written, marked.
void Writer::append_name(std::string& out, NAME_POINTER p, bool clean, const ASCII_CODE* written,
                         int n) {
    if (p == 0 || !clean) {
        out += "<span class=\"mr unresolved\" title=\"имя модуля не найдено или неоднозначно\">";
        out += LEFT_ANGLE;
        append_name_text(out, written, n);
        out += RIGHT_ANGLE;
        out += "</span>";
        return;
    }
    std::string full = module_name_codes(p);
    const NameUse& u = r_.uses[p];
    if (u.defined.empty()) {
        out += "<span class=\"mr undefined\" title=\"модуль не определён\">";
        out += LEFT_ANGLE;
        append_name_text(out, codes(full), static_cast<int>(full.size()));
        out += RIGHT_ANGLE;
        out += "</span>";
        return;
    }
    out += "<a class=\"mr\" href=\"#m";
    append_int(out, u.defined.front());
    out += "\">";
    out += LEFT_ANGLE;
    append_name_text(out, codes(full), static_cast<int>(full.size()));
    out += " <span class=\"rn\">";
    append_int(out, u.defined.front());
    out += "</span>";
    out += RIGHT_ANGLE;
    out += "</a>";
}

void Writer::on_module_name(void* w, long long tag, int loc, const ASCII_CODE* p, int n,
                            std::string& out) {
    auto* self = static_cast<Writer*>(w);
    const NameRead* read = self->name_read_at(tag, loc);
    if (read)
        self->append_name(out, read->name, read->clean, p, n);
    else
        self->append_name(out, 0, false, p, n);
}

void Writer::write_names() {
    std::vector<NAME_POINTER> names = r_.module_names;
    std::vector<std::string> full(memory::NAME_PTR + 1);
    for (NAME_POINTER p : names) full[p] = module_name_codes(p);
    std::sort(names.begin(), names.end(), [&](NAME_POINTER a, NAME_POINTER b) {
        return russian_compare(full[a], full[b]) < 0;
    });
    out_ += "<section id=\"names\">\n<h2>Имена модулей</h2>\n<ul>\n";
    for (NAME_POINTER p : names) {
        const NameUse& u = r_.uses[p];
        out_ += "<li>";
        append_name(out_, p, true, nullptr, 0);
        if (u.defined.empty()) {
            out_ += ": не определяется";
        } else {
            out_ += ": определяется в ";
            append_module_list(out_, u.defined);
        }
        if (u.used.empty()) {
            out_ += "; не используется.";
        } else {
            out_ += "; используется в ";
            append_module_list(out_, u.used);
            out_ += '.';
        }
        out_ += "</li>\n";
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ul>\n</section>\n";
}

// ---------------------------------------------------------------- the index

void Writer::add_to_index(char kind, const ASCII_CODE* p, int n, bool underlined) {
    if (module_ == 0 || n <= 0) return;
    key_.assign(1, kind);
    key_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    auto found = index_.find(key_);
    if (found == index_.end()) found = index_.emplace(key_, IndexEntry{}).first;
    std::vector<std::uint32_t>& refs = found->second.refs;
    std::uint32_t ref = static_cast<std::uint32_t>(module_) * 2 + (underlined ? 1 : 0);
    if (!refs.empty() && refs.back() / 2 == ref / 2)
        refs.back() |= ref & 1;
    else
        refs.push_back(ref);
}

void Writer::on_identifier(void* w, const ASCII_CODE* p, int n, bool underlined) {
    static_cast<Writer*>(w)->add_to_index('i', p, n, underlined);
}

void Writer::on_index_entry(void* w, char kind, const ASCII_CODE* p, int n) {
    static_cast<Writer*>(w)->add_to_index(kind, p, n, false);
}

std::string spelled(const std::string& key) {
    ASCII_CODE out[output::MAX_ID_LENGTH + 2];
    int n = output::spell_identifier(codes(key) + 1, static_cast<int>(key.size()) - 1, out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Identifiers that the Pascal file writes alike although they differ in more than
// letter case: marked in the index and reported once per pair.
void Writer::find_aliases(std::vector<std::pair<const std::string*, IndexEntry*>>& entries) {
    std::vector<std::pair<std::string, std::size_t>> forms;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if ((*entries[k].first)[0] == 'i')
            forms.emplace_back(folded(spelled(*entries[k].first)), k);
    std::sort(forms.begin(), forms.end());
    for (std::size_t a = 0; a < forms.size(); ++a) {
        for (std::size_t b = a + 1; b < forms.size() && forms[b].first == forms[a].first; ++b) {
            auto& x = entries[forms[a].second];
            auto& y = entries[forms[b].second];
            if (folded(*x.first) == folded(*y.first)) continue;
            x.second->aliases.push_back(y.first);
            y.second->aliases.push_back(x.first);
            diagnostics::print_nl("! Идентификаторы ");
            diagnostics::print_raw(std::string_view(*x.first).substr(1));
            diagnostics::print(" и ");
            diagnostics::print_raw(std::string_view(*y.first).substr(1));
            diagnostics::print(" совпадут в Pascal: ");
            diagnostics::print_raw(spelled(*x.first));
            diagnostics::raise_to_warning();
        }
    }
}

void Writer::write_index() {
    std::vector<std::pair<const std::string*, IndexEntry*>> entries;
    entries.reserve(index_.size());
    for (auto& [key, entry] : index_) entries.emplace_back(&key, &entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        int c = russian_compare(std::string_view(*a.first).substr(1),
                                std::string_view(*b.first).substr(1));
        return c != 0 ? c < 0 : *a.first < *b.first;
    });
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k].second->id = static_cast<int>(k + 1);
    find_aliases(entries);
    out_ += "<section id=\"index\">\n<h2>Указатель</h2>\n<ul>\n";
    for (auto& [key, entry] : entries) {
        out_ += entry->aliases.empty() ? "<li id=\"i" : "<li class=\"alias\" id=\"i";
        append_int(out_, entry->id);
        out_ += "\">";
        const ASCII_CODE* name = codes(*key) + 1;
        int n = static_cast<int>(key->size()) - 1;
        char kind = (*key)[0];
        out_ += kind == 'i' ? "<i>" : kind == '.' ? "<tt>" : "<span>";
        append_html(out_, name, n);
        out_ += kind == 'i' ? "</i>" : kind == '.' ? "</tt>" : "</span>";
        if (kind == 'i' && std::any_of(name, name + n, [](ASCII_CODE c) { return c >= 128; })) {
            out_ += " <span class=\"tr\">";
            out_ += ARROW;
            out_ += ' ';
            append_html(out_, spelled(*key));
            out_ += "</span>";
        }
        out_ += ": ";
        for (std::size_t j = 0; j < entry->refs.size(); ++j) {
            if (j > 0) out_ += ", ";
            append_module_link(out_, static_cast<int>(entry->refs[j] / 2), entry->refs[j] & 1);
        }
        out_ += '.';
        for (const std::string* other : entry->aliases) {
            out_ += " <span class=\"al\">В Pascal совпадает с <a href=\"#i";
            append_int(out_, index_.at(*other).id);
            out_ += "\">";
            append_html(out_, std::string_view(*other).substr(1));
            out_ += "</a>.</span>";
        }
        out_ += "</li>\n";
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ul>\n</section>\n";
}

} // namespace

void write_book(const Reading& reading, const std::string& source, const std::string& change,
                platform::TextOut& book) {
    Writer writer(reading, book, source, change);
    writer.begin();
    {
        Rereading again(reading, source, change);
        while (again.next_line())
            writer.line(input::BUFFER, again.first_column(), input::LIMIT, again.merged());
    }
    writer.end();
}

} // namespace doc
