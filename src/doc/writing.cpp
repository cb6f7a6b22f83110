// The book in HTML: one self-contained page, written in blocks as the book is read;
// how each thing that Book decides is spelled.
#include "doc/writing.h"

#include <string_view>

#include "doc/book.h"
#include "doc/render.h"
#include "doc/style.h"
#include "doc/text.h"

namespace doc {

namespace {

constexpr std::string_view IDENTICAL = "\xE2\x89\xA1";   // ≡
constexpr std::string_view LEFT_ANGLE = "\xE2\x9F\xA8";  // ⟨
constexpr std::string_view RIGHT_ANGLE = "\xE2\x9F\xA9"; // ⟩
constexpr std::string_view ARROW = "\xE2\x86\x92";       // →
constexpr std::string_view EN_DASH = "\xE2\x80\x93";     // –
constexpr std::size_t FLUSH_AT = 1 << 16;

// A string of codes as codes.
const ASCII_CODE* codes(std::string_view s) {
    return reinterpret_cast<const ASCII_CODE*>(s.data());
}

// A link to module n, underlined where the module defines the entry.
void append_module_link(std::string& out, int n, bool underlined) {
    out += "<a href=\"#m";
    append_int(out, n);
    out += underlined ? "\"><u>" : "\">";
    append_int(out, n);
    out += underlined ? "</u></a>" : "</a>";
}

// Links to the modules of [first, last), with commas between.
void append_module_list(std::string& out, const int* first, const int* last) {
    for (const int* m = first; m != last; ++m) {
        if (m != first) out += ", ";
        append_module_link(out, *m, false);
    }
}

void append_module_list(std::string& out, const std::vector<int>& modules) {
    append_module_list(out, modules.data(), modules.data() + modules.size());
}

class HtmlBook final : public BookForm {
  public:
    explicit HtmlBook(platform::TextOut& file);

    void open_book(Book& book, const Front& front) override;
    void open_module(const ModuleHead& head) override;
    void close_module() override { out_ += "</section>\n"; }
    void replaced(const ReplacedLines& lines) override;
    void open_paragraph() override;
    void commentary(const ASCII_CODE* line, int from, int to) override;
    void close_paragraph() override;
    void open_definition(Definition kind, bool continues, bool rejected) override;
    void definition_text(const ASCII_CODE* line, int from, int to) override;
    void close_definitions() override;
    void open_program(const ProgramHead& head) override;
    void program_text(const ASCII_CODE* line, int from, int to, bool first) override;
    void close_program(const NameUse* use) override;
    void line_end() override;
    void close_book(const std::vector<NameLine>& names, const IndexList& index) override;
    void messages_at_line(const std::vector<const ShownMessage*>& here) override;
    void module_lines(const std::vector<LineRange>& ranges, std::int32_t not_kept,
                      bool program) override;
    void book_messages(const std::vector<ShownMessage>& messages) override;

  private:
    enum class Block { none, paragraph, code };

    void write_head(const Front& front);
    void write_contents(const Front& front);
    void write_messages(const Front& front);
    void write_book_messages();
    void write_names(const std::vector<NameLine>& names);
    void write_index(const IndexList& index);
    void write_index_entry(const IndexEntry& e);
    void append_name(std::string& out, const NameShown& name);
    void append_name_text(std::string& out, const ASCII_CODE* p, int n);
    void open_line(int indentation);
    void close_line();
    void close_code();
    static int indentation(const ASCII_CODE* line, int from, int to);
    void flush();

    static IdentifierLink on_identifier(void* w, const ASCII_CODE* p, int n, Mark mark);
    static IdentifierLink on_mention(void* w, const ASCII_CODE* p, int n, Mark mark);
    static void on_index_entry(void* w, char kind, const ASCII_CODE* p, int n);
    static void on_module_name(void* w, long long tag, int loc, const ASCII_CODE* p, int n,
                               std::string& out);

    platform::TextOut& file_;
    Book* book_ = nullptr;
    std::string out_;
    std::string source_; // the source's name as shown

    Code inline_code_{nullptr, true};       // program text inside commentary
    Commentary text_{&inline_code_};        // commentary of modules and the opening text
    Code comment_inline_{nullptr, true};    // program text inside comments
    Commentary comments_{&comment_inline_}; // comments and "@t" texts in program text
    Code code_{&comments_, false};          // definitions and program parts
    Code name_inline_{nullptr, true};
    Commentary name_text_{&name_inline_}; // module names and chapter titles

    bool in_main_ = false; // a module has been opened: the opening text is over
    Block block_ = Block::none;
    int pending_lines_ = 0;                  // blank lines held back inside a block of program text
    bool line_open_ = false;                 // a line of program text is open
    std::vector<ShownMessage> own_messages_; // the book's own, shown before the lists
};

// The renderers tell the book of identifiers (program text only), index entries and
// module names, and learn where identifiers of program text and of "|...|" link to;
// chapter titles and module names tell nothing.
HtmlBook::HtmlBook(platform::TextOut& file) : file_(file) {
    code_.events = {this, on_identifier, on_index_entry, on_module_name};
    inline_code_.events = {this, on_mention, nullptr, nullptr};
    comment_inline_.events = {this, on_mention, nullptr, nullptr};
    text_.events = {this, nullptr, on_index_entry, nullptr};
    comments_.events = {this, nullptr, on_index_entry, nullptr};
    out_.reserve(2 * FLUSH_AT);
}

// Writes out what the page holds so far.
void HtmlBook::flush() {
    file_.write(codes(out_), out_.size());
    out_.clear();
}

// ---------------------------------------------------------------- the frame

void HtmlBook::open_book(Book& book, const Front& front) {
    book_ = &book;
    source_ = front.source;
    write_head(front);
    out_ += "<h1>";
    if (front.title)
        append_name_text(out_, codes(*front.title), static_cast<int>(front.title->size()));
    else
        append_html(out_, front.source);
    out_ += "</h1>\n<p class=\"sub\">";
    append_html(out_, front.source);
    if (!front.change.empty()) {
        out_ += " с файлом изменений ";
        append_html(out_, front.change);
    }
    out_ += "; модулей: ";
    append_int(out_, front.modules);
    out_ += "</p>\n<nav class=\"top\">";
    if (!front.chapters.empty()) out_ += "<a href=\"#contents\">Содержание</a>";
    if (!front.messages.empty()) out_ += "<a href=\"#messages\">Сообщения</a>";
    out_ +=
        "<a href=\"#names\">Имена модулей</a><a href=\"#index\">Указатель</a></nav>\n</header>\n";
    if (!front.chapters.empty()) write_contents(front);
    if (!front.messages.empty()) write_messages(front);
    out_ += "<div class=\"front\">\n";
}

// The page's head: the title (the first chapter's, then the source's name) and the style.
void HtmlBook::write_head(const Front& front) {
    out_ += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    if (front.title) {
        append_plain_title(out_, *front.title);
        out_ += " — ";
    }
    append_html(out_, front.source);
    out_ += "</title>\n<style>";
    out_ += STYLE;
    out_ += "</style>\n</head>\n<body>\n<header>\n";
}

// The table of contents: every chapter with its number and title.
void HtmlBook::write_contents(const Front& front) {
    out_ += "<nav id=\"contents\">\n<h2>Содержание</h2>\n<ol>\n";
    for (const Chapter& c : front.chapters) {
        out_ += "<li><a href=\"#m";
        append_int(out_, c.module);
        out_ += "\"><span class=\"tn\">";
        append_int(out_, c.module);
        out_ += ".</span>";
        append_name_text(out_, codes(c.title), static_cast<int>(c.title.size()));
        out_ += "</a></li>\n";
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ol>\n</nav>\n";
}

// The end of the opening text or of the modules, the two lists, the end of the page.
void HtmlBook::close_book(const std::vector<NameLine>& names, const IndexList& index) {
    out_ += in_main_ ? "</main>\n" : "</div>\n";
    write_book_messages();
    write_names(names);
    write_index(index);
    out_ += "</body>\n</html>\n";
    flush();
}

// ---------------------------------------------------------------- messages

namespace {

constexpr std::string_view LEFT_TRIANGLE = "\xE2\x97\x80"; // ◀

// The class of a message's level.
std::string_view level_class(int level) {
    return level == diagnostics::HISTORY_WARNING ? "msg w"
           : level == diagnostics::HISTORY_FATAL ? "msg f"
                                                 : "msg e";
}

// "FILE:LINE" of a message that has a place.
void append_place(std::string& out, const ShownMessage& m) {
    append_html(out, m.file);
    out += ':';
    append_int(out, m.line);
}

// One message of a list: its place (a link to where it stands in the book), its text.
void append_listed(std::string& out, const ShownMessage& m) {
    out += "<li class=\"";
    out += level_class(m.level);
    out += "\">";
    if (!m.file.empty()) {
        if (m.at_line) {
            out += "<a href=\"#e";
            append_int(out, m.id);
            out += "\">";
        }
        append_place(out, m);
        out += m.at_line ? "</a>: " : ": ";
    }
    append_html(out, m.text);
    out += "</li>\n";
}

} // namespace

// Every message of the reading and of phase two, linked to the line it stands at.
void HtmlBook::write_messages(const Front& front) {
    out_ += "<section id=\"messages\">\n<h2>Сообщения</h2>\n<ul>\n";
    for (const ShownMessage& m : front.messages) {
        append_listed(out_, m);
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ul>\n";
    if (front.messages_not_kept > 0) {
        out_ += "<p class=\"xr\">И ещё сообщений: ";
        append_int(out_, front.messages_not_kept);
        out_ += " (не показаны).</p>\n";
    }
    out_ += "</section>\n";
}

// The messages of a line, beside its end, each marked with its level.
void HtmlBook::messages_at_line(const std::vector<const ShownMessage*>& here) {
    bool in_code = block_ == Block::code;
    if (in_code && !line_open_) open_line(0);
    for (const ShownMessage* m : here) {
        out_ += in_code || block_ == Block::paragraph ? "<span class=\"" : "<p class=\"";
        out_ += level_class(m->level);
        out_ += "\" id=\"e";
        append_int(out_, m->id);
        out_ += "\" title=\"";
        append_place(out_, *m);
        out_ += "\">";
        out_ += LEFT_TRIANGLE;
        out_ += ' ';
        append_html(out_, m->text);
        out_ += in_code || block_ == Block::paragraph ? "</span>" : "</p>\n";
    }
}

// "Pascal: строки 12–17, 40": the lines the module produced.
void HtmlBook::module_lines(const std::vector<LineRange>& ranges, std::int32_t not_kept,
                            bool /*program*/) {
    out_ += "<p class=\"pl\">";
    if (ranges.empty()) {
        out_ += "В Pascal-файл не попадает.</p>\n"; // a program part that nothing uses
        return;
    }
    bool one = ranges.size() == 1 && ranges[0].first == ranges[0].last;
    out_ += one ? "Pascal: строка " : "Pascal: строки ";
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (k > 0) out_ += ", ";
        append_int(out_, ranges[k].first);
        if (ranges[k].last == ranges[k].first) continue;
        out_ += "\xE2\x80\x93"; // –
        append_int(out_, ranges[k].last);
    }
    if (not_kept > 0) {
        out_ += "; и ещё мест: ";
        append_int(out_, not_kept);
    }
    out_ += ".</p>\n";
}

void HtmlBook::book_messages(const std::vector<ShownMessage>& messages) {
    own_messages_ = messages;
}

// The book's own warnings, found with the index.
void HtmlBook::write_book_messages() {
    if (own_messages_.empty()) return;
    out_ += "<section id=\"warnings\">\n<h2>Предупреждения книги</h2>\n<ul>\n";
    for (const ShownMessage& m : own_messages_) append_listed(out_, m);
    out_ += "</ul>\n<p class=\"xr\">Совпадающие имена отмечены в <a "
            "href=\"#index\">указателе</a>.</p>\n</section>\n";
}

// ---------------------------------------------------------------- modules and their parts

void HtmlBook::open_module(const ModuleHead& head) {
    if (!in_main_) out_ += "</div>\n<main>\n";
    in_main_ = true;
    if (out_.size() > FLUSH_AT) flush();
    out_ += head.changed ? "<section class=\"module changed\" id=\"m"
                         : "<section class=\"module\" id=\"m";
    append_int(out_, head.module);
    out_ += head.starred ? "\">\n<h2 class=\"mh ch\"><a class=\"mn\" href=\"#m"
                         : "\">\n<h3 class=\"mh\"><a class=\"mn\" href=\"#m";
    append_int(out_, head.module);
    out_ += "\">";
    append_int(out_, head.module);
    out_ += ".</a>";
    if (head.starred) {
        out_ += ' ';
        append_name_text(out_, codes(head.title), static_cast<int>(head.title.size()));
    }
    if (head.changed)
        out_ += "<span class=\"chg\" title=\"модуль изменён файлом изменений\">изменён</span>";
    out_ += head.starred ? "</h2>\n" : "</h3>\n";
    text_.reset();
}

// The lines the change file replaced, folded away: the summary names their numbers.
void HtmlBook::replaced(const ReplacedLines& lines) {
    out_ += "<details class=\"old\">\n<summary>Строки ";
    append_html(out_, source_);
    out_ += ", заменённые файлом изменений: ";
    for (std::size_t k = 0; k < lines.runs.size(); ++k) {
        if (k > 0) out_ += ", ";
        append_int(out_, lines.runs[k].first);
        if (lines.runs[k].second != lines.runs[k].first) {
            out_ += EN_DASH;
            append_int(out_, lines.runs[k].second);
        }
    }
    out_ += "</summary>\n<pre class=\"old\">";
    std::string_view text = lines.text;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        append_html(out_, text.substr(0, end));
        text.remove_prefix(end + 1);
        if (!text.empty()) out_ += '\n';
    }
    out_ += "</pre>\n</details>\n";
    if (out_.size() > FLUSH_AT) flush();
}

void HtmlBook::open_paragraph() {
    out_ += "<p>";
    block_ = Block::paragraph;
}

void HtmlBook::commentary(const ASCII_CODE* line, int from, int to) {
    text_.render(line, from, to, out_);
}

// A paragraph ends without the line ends that closed it.
void HtmlBook::close_paragraph() {
    text_.finish(out_);
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    out_ += "</p>\n";
    block_ = Block::none;
}

void HtmlBook::open_definition(Definition kind, bool continues, bool rejected) {
    if (continues) {
        if (!line_open_) open_line(0);
        code_.finish(out_);
    } else {
        out_ += "<pre class=\"code defs\">";
        block_ = Block::code;
        pending_lines_ = 0;
        code_.reset();
        open_line(0);
    }
    out_ += kind == Definition::format            ? "<b>format</b>"
            : kind == Definition::assembler_macro ? "<b>define</b> <span class=\"q\">asm</span>"
                                                  : "<b>define</b>";
    if (rejected)
        out_ += " <span class=\"rej\" title=\"rvorpex отбросил это определение\">отброшено</span>";
    else if (kind != Definition::format)
        code_.define_next();
}

// The blank lines held back come first: the definitions go on.
void HtmlBook::definition_text(const ASCII_CODE* line, int from, int to) {
    if (!line_open_) open_line(indentation(line, from, to));
    code_.line_tag = book_->merged();
    code_.render(line, from, to, out_, false);
}

void HtmlBook::close_definitions() {
    close_code();
    out_ += "</pre>\n";
    block_ = Block::none;
}

void HtmlBook::open_program(const ProgramHead& head) {
    out_ += "<div class=\"pp\">\n<div class=\"ph\">";
    if (head.named)
        append_name(out_, head.name);
    else
        out_ += "<span class=\"prg\">Программа</span>";
    if (head.assembler) out_ += " <span class=\"q\">(ассемблер)</span>";
    out_ += head.continues ? " +" : " ";
    out_ += IDENTICAL;
    out_ += "</div>\n<pre class=\"code\">";
    block_ = Block::code;
    pending_lines_ = 0;
    line_open_ = false;
    code_.reset();
}

void HtmlBook::program_text(const ASCII_CODE* line, int from, int to, bool first) {
    if (first) pending_lines_ = 0;
    if (!line_open_) open_line(indentation(line, from, to));
    code_.line_tag = book_->merged();
    code_.render(line, from, to, out_, false);
}

// The end of a program part, with where its name is used and where it goes on.
void HtmlBook::close_program(const NameUse* use) {
    close_code();
    out_ += "</pre>\n";
    if (use) {
        out_ += "<p class=\"xr\">";
        if (use->used.empty()) {
            out_ += "Нигде не используется.";
        } else {
            out_ += "Используется в ";
            append_module_list(out_, use->used);
            out_ += '.';
        }
        out_ += "</p>\n";
        if (use->defined.size() > 1) {
            out_ += "<p class=\"xr\">См. также ";
            append_module_list(out_, use->defined.data() + 1,
                               use->defined.data() + use->defined.size());
            out_ += ".</p>\n";
        }
    }
    out_ += "</div>\n";
    block_ = Block::none;
}

// A line end shows in a paragraph; in program text it ends the line, and a blank line
// waits for more text, so that a block never ends with blank lines. The page is
// written out between blocks.
void HtmlBook::line_end() {
    if (block_ == Block::paragraph) {
        out_ += '\n';
    } else if (block_ == Block::code) {
        if (line_open_)
            close_line();
        else
            ++pending_lines_;
    }
    if (out_.size() > FLUSH_AT && block_ != Block::paragraph && pending_lines_ == 0)
        flush();
    else if (out_.size() > 4 * FLUSH_AT)
        flush();
}

// Each line of program text is an element of its own, so that a line too long for the
// page wraps with a hanging indent beyond its own indentation (`--n`, in columns):
// its rest is never taken for a new line. The blank lines held back come first.
void HtmlBook::open_line(int indentation) {
    for (; pending_lines_ > 0; --pending_lines_) out_ += "<span class=\"l\"></span>";
    if (indentation > 0) {
        out_ += "<span class=\"l\" style=\"--n:";
        append_int(out_, indentation);
        out_ += "\">";
    } else {
        out_ += "<span class=\"l\">";
    }
    code_.resume(out_);
    line_open_ = true;
}

void HtmlBook::close_line() {
    code_.suspend(out_);
    out_ += "</span>";
    line_open_ = false;
}

// The end of a block of program text closes what is open, on its last line.
void HtmlBook::close_code() {
    if (!line_open_ && code_.holds_open()) open_line(0);
    if (line_open_) {
        code_.finish(out_);
        close_line();
    } else {
        code_.finish(out_);
    }
    pending_lines_ = 0;
}

// The blanks that open line[from, to), in columns.
int HtmlBook::indentation(const ASCII_CODE* line, int from, int to) {
    int k = from;
    while (k < to && line[k] == charset::BLANK) ++k;
    return k - from;
}

// ---------------------------------------------------------------- module names

// A module name or a chapter title, with the commentary markup it may hold.
void HtmlBook::append_name_text(std::string& out, const ASCII_CODE* p, int n) {
    name_text_.reset();
    name_text_.render(p, 0, n, out);
    name_text_.finish(out);
}

// ⟨Full name N⟩ as a link to the module that defines it; a name that did not resolve
// cleanly, or is never defined, marked.
void HtmlBook::append_name(std::string& out, const NameShown& name) {
    switch (name.state) {
        case NameShown::State::unresolved:
            out += "<span class=\"mr unresolved\" title=\"имя модуля не найдено или "
                   "неоднозначно\">";
            break;
        case NameShown::State::undefined:
            out += "<span class=\"mr undefined\" title=\"модуль не определён\">";
            break;
        case NameShown::State::defined:
            out += "<a class=\"mr\" href=\"#m";
            append_int(out, name.module);
            out += "\">";
            break;
    }
    out += LEFT_ANGLE;
    append_name_text(out, name.text, name.length);
    if (name.state != NameShown::State::defined) {
        out += RIGHT_ANGLE;
        out += "</span>";
        return;
    }
    out += " <span class=\"rn\">";
    append_int(out, name.module);
    out += "</span>";
    out += RIGHT_ANGLE;
    out += "</a>";
}

// The renderer's events, passed on to the book.
void HtmlBook::on_module_name(void* w, long long tag, int loc, const ASCII_CODE* p, int n,
                              std::string& out) {
    auto* self = static_cast<HtmlBook*>(w);
    self->append_name(out, self->book_->module_name(tag, loc, p, n));
}

IdentifierLink HtmlBook::on_identifier(void* w, const ASCII_CODE* p, int n, Mark mark) {
    return static_cast<HtmlBook*>(w)->book_->identifier(p, n, mark);
}

IdentifierLink HtmlBook::on_mention(void* w, const ASCII_CODE* p, int n, Mark) {
    return static_cast<HtmlBook*>(w)->book_->mention(p, n);
}

void HtmlBook::on_index_entry(void* w, char kind, const ASCII_CODE* p, int n) {
    static_cast<HtmlBook*>(w)->book_->index_entry(kind, p, n);
}

// Every module name, where it is defined and where it is used.
void HtmlBook::write_names(const std::vector<NameLine>& names) {
    out_ += "<section id=\"names\">\n<h2>Имена модулей</h2>\n<ul>\n";
    for (const NameLine& line : names) {
        out_ += "<li>";
        append_name(out_, line.shown);
        if (line.use->defined.empty()) {
            out_ += ": не определяется";
        } else {
            out_ += ": определяется в ";
            append_module_list(out_, line.use->defined);
        }
        if (line.use->used.empty()) {
            out_ += "; не используется.";
        } else {
            out_ += "; используется в ";
            append_module_list(out_, line.use->used);
            out_ += '.';
        }
        out_ += "</li>\n";
        if (out_.size() > FLUSH_AT) flush();
    }
    out_ += "</ul>\n</section>\n";
}

// ---------------------------------------------------------------- the index

void HtmlBook::write_index(const IndexList& index) {
    out_ += "<section id=\"index\">\n<h2>Указатель</h2>\n<ul>\n";
    index.for_each([this](const IndexEntry& e) {
        write_index_entry(e);
        if (out_.size() > FLUSH_AT) flush();
    });
    out_ += "</ul>\n</section>\n";
}

// An entry: identifiers in italics, "@." entries in typewriter type, with the Pascal
// spelling of a Cyrillic identifier, its modules, and its aliases.
void HtmlBook::write_index_entry(const IndexEntry& e) {
    out_ += e.aliases.empty() && !e.reserved ? "<li id=\"i" : "<li class=\"alias\" id=\"i";
    append_int(out_, e.id);
    out_ += "\">";
    char kind = e.kind();
    if (kind == 'i' && e.anchor != 0 && !e.anchored) {
        // Defined nowhere: the entry is where its links lead.
        out_ += "<i id=\"d";
        append_int(out_, e.anchor);
        out_ += "\">";
    } else {
        out_ += kind == 'i' ? "<i>" : kind == '.' ? TYPEWRITER_OPEN : "<span>";
    }
    append_html(out_, e.text());
    out_ += kind == 'i' ? "</i>" : kind == '.' ? "</code>" : "</span>";
    std::string spelling = pascal_spelling(e);
    if (!spelling.empty()) {
        out_ += " <span class=\"tr\">";
        out_ += ARROW;
        out_ += ' ';
        append_html(out_, spelling);
        out_ += "</span>";
    }
    if (!e.refs.empty()) out_ += ": ";
    for (std::size_t j = 0; j < e.refs.size(); ++j) {
        if (j > 0) out_ += ", ";
        append_module_link(out_, static_cast<int>(e.refs[j] / 2), e.refs[j] & 1);
    }
    out_ += '.';
    if (e.reserved) out_ += " <span class=\"al\">В Pascal это служебное слово.</span>";
    if (e.aliases.empty()) {
        out_ += "</li>\n";
        return;
    }
    out_ += " <span class=\"al\">В Pascal совпадает с ";
    for (std::size_t j = 0; j < e.aliases.size(); ++j) {
        if (j > 0) out_ += ", ";
        out_ += "<a href=\"#i";
        append_int(out_, e.aliases[j]->id);
        out_ += "\">";
        append_html(out_, e.aliases[j]->text());
        out_ += "</a>";
    }
    out_ += ".</span>";
    out_ += "</li>\n";
}

} // namespace

void write_book(const Reading& reading, const std::string& source, const std::string& change,
                platform::TextOut& file, const ReadingTrace* trace) {
    HtmlBook html(file);
    Book book(reading, html, source, change, trace);
    read_into(book, reading, source, change);
}

} // namespace doc
