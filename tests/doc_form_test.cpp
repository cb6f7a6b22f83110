// What the book holds, apart from its HTML: a small source read into a Book whose form
// writes down every call in plain words, as a second form of the book would get them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/book.h"
#include "doc/reading.h"
#include "run/run.h"
#include "support.h"

namespace {

using doc::ASCII_CODE;

// Program text comes as CP866 bytes with a length and no terminator, so the string is built from
// both before it is turned into UTF-8.
std::string text_of(const ASCII_CODE* p, int n) {
    return support::utf8(
        std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
}

// Module numbers joined by commas, as in "1,2". An empty list gives "-", so that a name nobody
// defines still shows as "defined - used 3".
std::string list(const std::vector<int>& modules) {
    std::string s;
    for (int m : modules) s += (s.empty() ? "" : ",") + std::to_string(m);
    return s.empty() ? "-" : s;
}

// The name in angle brackets, then its state: "?" unresolved, "!" undefined, "=" defined. The
// module number follows only a defined name, as in "<Часть>=1" against "<Нет>!".
std::string name(const doc::NameShown& n) {
    const char* state = n.state == doc::NameShown::State::unresolved  ? "?"
                        : n.state == doc::NameShown::State::undefined ? "!"
                                                                      : "=";
    return "<" + text_of(n.text, n.length) + ">" + state +
           (n.state == doc::NameShown::State::defined ? std::to_string(n.module) : "");
}

// A form that notes each call. It reads program text as simply as a plain form
// could: names of letters are identifiers, "@<...@>" module names, "@^...@>" index
// entries, and definitions run to the end of their line.
class Notes final : public doc::BookForm {
  public:
    std::vector<std::string> calls;

    void open_book(doc::Book& book, const doc::Front& f) override {
        // read() asks this book about names, identifiers and index entries, so the call has to
        // come before any text is passed to the form.
        book_ = &book;
        std::string chapters;
        for (const doc::Chapter& c : f.chapters)
            chapters += " " + std::to_string(c.module) + ":" + support::utf8(c.title);
        calls.push_back("book " + (f.title ? support::utf8(*f.title) : "-") + " of " +
                        std::to_string(f.modules) + chapters);
    }
    void open_module(const doc::ModuleHead& h) override {
        calls.push_back("module " + std::to_string(h.module) +
                        (h.starred ? " * " + support::utf8(h.title) : "") +
                        (h.changed ? " changed" : ""));
    }
    void close_module() override { calls.push_back("/module"); }
    // Each run of lines is written as first-last, so runs (3,5) and (8,8) would give "replaced 3-5
    // 8-8: " and then the text.
    void replaced(const doc::ReplacedLines& lines) override {
        std::string line = "replaced";
        for (const auto& run : lines.runs)
            line += " " + std::to_string(run.first) + "-" + std::to_string(run.second);
        calls.push_back(line + ": " + support::utf8(lines.text));
    }
    void open_paragraph() override { calls.push_back("p"); }
    // The range is half-open, from `from` up to but not including `to`. No blank is put after
    // "text", so one that the book passes on shows: "text Текст." against "textВступление.".
    void commentary(const ASCII_CODE* line, int from, int to) override {
        calls.push_back("text" + text_of(line + from, to - from));
        read(line, from, to, false);
    }
    void close_paragraph() override { calls.push_back("/p"); }
    void open_definition(doc::Definition kind, bool continues, bool rejected) override {
        calls.push_back(std::string(kind == doc::Definition::format ? "format" : "define") +
                        (continues ? " more" : "") + (rejected ? " rejected" : ""));
    }
    void definition_text(const ASCII_CODE* line, int from, int to) override {
        // The call is noted before its text is read, so the names found in a line stand after that
        // line in the notes. The blank after "code" in "code ab==1" is the source's own, the one
        // that follows "@d".
        calls.push_back("code" + text_of(line + from, to - from));
        read(line, from, to, true);
    }
    void close_definitions() override { calls.push_back("/define"); }
    // One call may bring several messages, and each gets a note of its own. The alias warning of
    // the test goes to the console and leaves no note here.
    void messages_at_line(const std::vector<const doc::ShownMessage*>& here) override {
        for (const doc::ShownMessage* m : here)
            calls.push_back("message" + text_of(reinterpret_cast<const ASCII_CODE*>(m->text.data()),
                                                static_cast<int>(m->text.size())));
    }
    void open_program(const doc::ProgramHead& h) override {
        calls.push_back(std::string("program") + (h.named ? " " + name(h.name) : "") +
                        (h.assembler ? " asm" : "") + (h.continues ? " +" : ""));
    }
    void program_text(const ASCII_CODE* line, int from, int to, bool first) override {
        calls.push_back((first ? "code1 " : "code ") + text_of(line + from, to - from));
        read(line, from, to, true);
    }
    // `use` is null for a part that has no uses to show, here the continuation in module 2 and the
    // unnamed program in module 3. Otherwise the first defining module is skipped as the one being
    // closed: defined 1,2 and used 3 give "used 3 also 2". The list must therefore hold at least
    // one module.
    void close_program(const doc::NameUse* use) override {
        calls.push_back(
            use ? "/program used " + list(use->used) + " also " +
                      list(std::vector<int>(use->defined.begin() + 1, use->defined.end()))
                : "/program");
    }
    void line_end() override {}
    void close_book(const std::vector<doc::NameLine>& names, const doc::IndexList& index) override {
        for (const doc::NameLine& n : names)
            calls.push_back("name " + name(n.shown) + " defined " + list(n.use->defined) +
                            " used " + list(n.use->used));
        index.for_each([this](const doc::IndexEntry& e) {
            std::string line = "index " + std::to_string(e.id) + " " + e.kind() + " " +
                               support::utf8(e.text()) + ":";
            // Halving a reference leaves the module number and drops the lowest bit: 2 and 3 both
            // print as module 1. What that bit tells is thus not checked by these notes.
            for (std::uint32_t ref : e.refs) line += " " + std::to_string(ref / 2);
            // Aliases are written by their id, since the two names may look the same on the
            // screen: Latin h is 2, Cyrillic х is 4, and each points to the other.
            for (const doc::IndexEntry* other : e.aliases)
                line += " alias " + std::to_string(other->id);
            calls.push_back(line);
        });
    }

  private:
    // Every byte from 128 up counts as a letter, which takes in the Russian letters of CP866.
    // Digits and underscores do not, so they end an identifier.
    static bool letter(ASCII_CODE c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128;
    }
    // Reports what a text holds: identifiers (in program text), module names and
    // index entries.
    void read(const ASCII_CODE* line, int k, int to, bool program) {
        while (k < to) {
            if (line[k] == '@' && k + 1 < to && (line[k + 1] == '<' || line[k + 1] == '^')) {
                // Looks for the closing "@>". In "@^вход@>" with k at 0, end stops at 6, the text
                // is 6 - 0 - 2 = 4 bytes long, and reading goes on at 8.
                int end = k + 2;
                while (end + 1 < to && !(line[end] == '@' && line[end + 1] == '>')) ++end;
                if (line[k + 1] == '<')
                    calls.push_back("name " + name(book_->module_name(book_->merged(), k,
                                                                      line + k + 2, end - k - 2)));
                else
                    book_->index_entry('^', line + k + 2, end - k - 2);
                k = end + 2;
            } else if (program && letter(line[k])) {
                int end = k;
                while (end < to && letter(line[end])) ++end;
                book_->identifier(line + k, end - k, doc::Mark::plain);
                // Going on from the end of the run reports "ab" once, and not "b" again after it.
                k = end;
            } else {
                ++k;
            }
        }
    }
    // Not owned, and null until open_book.
    doc::Book* book_ = nullptr;
};

// No bytes read means the end of input, so nothing in the run can wait for an answer.
std::size_t no_answer(void*, char*, std::size_t) { return 0; }
// `text` is the string given as the last member of the Console. The bytes are appended by count,
// since they need not end in a zero.
void collect(void* text, const char* bytes, std::size_t count) {
    static_cast<std::string*>(text)->append(bytes, count);
}

TEST(DocForm, IsToldWhatTheBookHoldsInItsOrder) {
    support::TempDir dir;
    // Module 1 uses a Latin h and module 2 a Cyrillic х, two names that both become h in Pascal.
    // <Часть> is defined in two modules and used in a third; <Нет> is used and never defined.
    dir.write("prog.zaq", support::cp866("Вступление.\n"
                                         "@* Глава. Текст.\n"
                                         "@d ab==1\n"
                                         "@<Часть@>=h:=ab\n"
                                         "@ Ещё. @^вход@>\n"
                                         "@<Часть@>+=х:=2\n"
                                         "@ @p @<Часть@>; @<Нет@>\n"));
    std::string source = dir.file("prog.zaq"), console;
    Notes notes;
    {
        // The inner block ends the session, the reading and the book before the checks. They go in
        // reverse order, so the book goes before the reading it was built on, and the session
        // last.
        diagnostics::ConsoleSession session(platform::Console{collect, no_answer, &console}, "");
        run::reset_all();
        doc::Reading reading;
        doc::read_source(reading, source, "");
        doc::Book book(reading, notes, source, "");
        doc::read_into(book, reading, source, "");
    }
    // Index ids follow the order in which read() first reports the names: ab, h, вход, х. Module 1
    // reports ab twice, in the definition and in the program text, yet its line shows the module
    // once.
    std::vector<std::string> expected = {
        "book Глава of 3 1:Глава",
        "p",
        "textВступление.",
        "/p",
        "module 1 * Глава",
        "p",
        "text Текст.",
        "/p",
        "define",
        "code ab==1",
        "/define",
        "program <Часть>=1",
        "code1 h:=ab",
        "/program used 3 also 2",
        "/module",
        "module 2",
        "p",
        "textЕщё. @^вход@>",
        "/p",
        "program <Часть>=1 +",
        "code1 х:=2",
        "/program",
        "/module",
        "module 3",
        "program",
        "code1 @<Часть@>; @<Нет@>",
        "name <Часть>=1",
        "name <Нет>!",
        "/program",
        "/module",
        "name <Нет>! defined - used 3",
        "name <Часть>=1 defined 1,2 used 3",
        "index 1 i ab: 1",
        "index 2 i h: 1 alias 4",
        "index 3 ^ вход: 2",
        "index 4 i х: 2 alias 2",
    };
    EXPECT_EQ(notes.calls, expected);
    // "*1" is the progress mark of the starred module. The undefined <Нет> prints nothing, so the
    // alias pair alone accounts for the warning level below.
    EXPECT_EQ(support::utf8(console), "*1\n! Идентификаторы h и х совпадут в Pascal: h");
    EXPECT_EQ(diagnostics::HISTORY, diagnostics::HISTORY_WARNING);
}

} // namespace
