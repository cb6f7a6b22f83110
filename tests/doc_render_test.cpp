// rvorpex-doc's renderers: commentary markup and program highlighting as tables of
// source text and the HTML it must give, the events they report, and the order of
// names in the book's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc/render.h"
#include "doc/text.h"
#include "support.h"

namespace {

using doc::ASCII_CODE;

// The pointer borrows the string's bytes, so the string must outlive its use and stay unchanged.
const ASCII_CODE* codes(const std::string& s) {
    return reinterpret_cast<const ASCII_CODE*>(s.data());
}

struct Recorded {
    std::vector<std::string> identifiers; // "name" or "name!" when underlined
    std::vector<std::string> entries;     // kind then text
};

// The callbacks capture nothing and reach the record through `context` alone, so `r` must live as
// long as the renderer that holds these events.
doc::Events recording(Recorded& r) {
    doc::Events e;
    e.context = &r;
    e.identifier = [](void* c, const ASCII_CODE* p, int n, doc::Mark mark) {
        static_cast<Recorded*>(c)->identifiers.push_back(
            support::utf8(std::string(reinterpret_cast<const char*>(p), n)) +
            (mark != doc::Mark::plain ? "!" : ""));
        // An empty link is enough, as the tests that record calls do not look at the HTML.
        return doc::IdentifierLink{};
    };
    e.index_entry = [](void* c, char kind, const ASCII_CODE* p, int n) {
        static_cast<Recorded*>(c)->entries.push_back(
            kind + support::utf8(std::string(reinterpret_cast<const char*>(p), n)));
    };
    return e;
}

// Renders UTF-8 program lines, one after the other, as the book renders a program part.
std::string code_html(const std::vector<std::string>& lines, Recorded* r = nullptr) {
    // Three renderers, built from the inside out because each takes a pointer to the one before:
    // code between bars, the commentary of a comment that may hold such code, and the program text
    // around it.
    doc::Code inline_code(nullptr, true);
    doc::Commentary comments(&inline_code);
    doc::Code code(&comments, false);
    if (r) code.events = recording(*r);
    std::string out;
    // One renderer takes all the lines, which is how a comment or a module name left open on one
    // line goes on in the next. The line break is written here, before every line but the first.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string line = support::cp866(lines[k]);
        if (k > 0) out += '\n';
        code.render(codes(line), 0, static_cast<int>(line.size()), out, false);
    }
    // Closes what the last line left open; without it "{без конца" would have no closing tag.
    code.finish(out);
    return out;
}

std::string commentary_html(const std::string& utf8, Recorded* r = nullptr) {
    doc::Code inline_code(nullptr, true);
    doc::Commentary text(&inline_code);
    if (r) text.events = recording(*r);
    // The length is taken after the conversion: offsets count CP866 bytes, one to a Russian
    // letter, where UTF-8 has two.
    std::string line = support::cp866(utf8), out;
    text.render(codes(line), 0, static_cast<int>(line.size()), out);
    text.finish(out);
    return out;
}

TEST(DocCommentary, Markup) {
    // Three hyphens become a long dash, two a short one, and one stays. "@^" entries vanish from
    // the text, while "@t" leaves its words in place. A bar never closed is closed by finish().
    struct Case {
        const char* source;
        const char* html;
    } cases[] = {
        {"один---два", "один—два"},
        {"1--2", "1–2"},
        {"a - b", "a - b"},
        {"стр.~5", "стр.\u00A05"},
        {"<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
        {"|x := 1|", "<code><i>x</i> := <span class=\"nm\">1</span></code>"},
        {"|begin| и |конец|", "<code><b>begin</b></code> и <code><i>конец</i></code>"},
        {"\\.{a\\_b{c}}!", "<code class=\"tt\">a_b{c}</code>!"},
        {"\\Logo\\ и \\\\", "\\Logo\\ и \\\\"},
        {"e-mail: a@@b", "e-mail: a@b"},
        {"до@^Заметка@>после", "допосле"},
        {"a@tвставка@>b", "aвставкаb"},
        {"ёлка", "ёлка"},
        {"|незакрытый", "<code><i>незакрытый</i></code>"},
    };
    for (const Case& c : cases) EXPECT_EQ(commentary_html(c.source), c.html) << c.source;
}

TEST(DocCommentary, ReportsIndexEntries) {
    Recorded r;
    commentary_html("см. @^ошибки@> и @.rvorpex@> и @:ключ@> |не в указателе|", &r);
    EXPECT_EQ(r.entries, (std::vector<std::string>{"^ошибки", ".rvorpex", ":ключ"}));
    // The recorder is attached to the commentary, yet a name between bars in it is not reported as
    // an identifier.
    EXPECT_TRUE(r.identifiers.empty());
}

TEST(DocCode, Highlighting) {
    // Reserved words are known in any case and keep the case they were written in. A point belongs
    // to the number in 12.5e-3 but not in 1..2, which gives two numbers around "..". Two blanks
    // inside a module name shrink to one.
    struct Case {
        const char* source;
        const char* html;
    } cases[] = {
        {"BEGIN x End", "<b>BEGIN</b> <i>x</i> <b>End</b>"},
        {"счёт := счёт + 1;", "<i>счёт</i> := <i>счёт</i> + <span class=\"nm\">1</span>;"},
        {"'it''s'", "<span class=\"st\">'it''s'</span>"},
        {"\"пул\"", "<span class=\"st pool\">&quot;пул&quot;</span>"},
        {"x:=12.5e-3", "<i>x</i>:=<span class=\"nm\">12.5e-3</span>"},
        {"1..2", "<span class=\"nm\">1</span>..<span class=\"nm\">2</span>"},
        {"@'777+@\"1F",
         "<span class=\"nm\">777<sub>8</sub></span>+<span class=\"nm\">1F<sub>16</sub></span>"},
        {"@=$I+@>", "<span class=\"lt\">$I+</span>"},
        {"a==b", "<i>a</i>≡<i>b</i>"},
        {"{a --- |b| {c}}x", "<span class=\"cm\">{a — <code><i>b</i></code> {c}}</span><i>x</i>"},
        {"// остаток", "<span class=\"cm\">// остаток</span>"},
        {"@t пояснение@>", "<span class=\"tx\"> пояснение</span>"},
        {"a@\\b", "<i>a</i><span class=\"q\" title=\"разрыв строки\">@\\</span><i>b</i>"},
        {"@<Имя  модуля@>", "<span class=\"mr\">⟨Имя модуля⟩</span>"},
        {"x<y", "<i>x</i>&lt;<i>y</i>"},
    };
    for (const Case& c : cases) EXPECT_EQ(code_html({c.source}), c.html) << c.source;
}

TEST(DocCode, OpenTextsGoOnOverLines) {
    EXPECT_EQ(code_html({"{один", "два}x"}), "<span class=\"cm\">{один\nдва}</span><i>x</i>");
    // The break comes first because a module name is written only when complete: the first line
    // gives nothing, the loop adds the break, and the second line gives the whole name.
    EXPECT_EQ(code_html({"@<Длинное", "имя@>"}), "\n<span class=\"mr\">⟨Длинное имя⟩</span>");
    // A part that ends inside a comment closes it.
    EXPECT_EQ(code_html({"{без конца"}), "<span class=\"cm\">{без конца</span>");
}

TEST(DocCode, ReportsIdentifiersAndIndexEntries) {
    Recorded r;
    // "@!" marks the х after it, hence "х!" in the record. The reserved words if and then are left
    // out, and so are the words of the comment on the second line.
    code_html({"@!х := h + Ч; if CH then @^особый случай@>", "{комментарий в_стороне}"}, &r);
    EXPECT_EQ(r.identifiers, (std::vector<std::string>{"х!", "h", "Ч", "CH"}));
    EXPECT_EQ(r.entries, (std::vector<std::string>{"^особый случай"}));
}

TEST(DocCode, StopsAtDefinitionsAndProgramParts) {
    doc::Code code(nullptr, false);
    std::string line = support::cp866("x = 1 @d y = 2"), out;
    // With `true` as the last argument, render stops at a control code that ends the text and
    // returns its offset: "x = 1 " is 6 bytes, so "@d" stands at 6.
    EXPECT_EQ(code.render(codes(line), 0, static_cast<int>(line.size()), out, true), 6);
    out.clear();
    line = "{ @p } @<a@>";
    // The "@p" at 2 is inside a comment and does not stop the reading; the module name at 7 does.
    EXPECT_EQ(code.render(codes(line), 0, static_cast<int>(line.size()), out, true), 7);
}

TEST(DocText, RussianOrder) {
    std::vector<std::string> words = {"яма",   "ёж",  "Zeta", "еда", "beta", "alpha",
                                      "Alpha", "абв", "Ель",  "_x",  "x1",   "x"};
    for (std::string& w : words) w = support::cp866(w);
    // std::sort may reorder equal items, so the comparison must tell "Alpha" from "alpha" for the
    // result to be fixed.
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return doc::russian_compare(a, b) < 0;
    });
    // Case decides only between words otherwise equal, and ё sorts as е: еда, ёж, Ель go by their
    // second letters д, ж, л. By plain CP866 bytes ёж would come after яма, as ё lies beyond я.
    std::vector<std::string> expected = {"_x",   "Alpha", "alpha", "beta", "x",   "x1",
                                         "Zeta", "абв",   "еда",   "ёж",   "Ель", "яма"};
    for (std::string& w : expected) w = support::cp866(w);
    EXPECT_EQ(words, expected);
}

TEST(DocText, EveryHighByteIsOneCharacter) {
    std::string out;
    // The counter is an int because a byte could never reach 256 and end the loop.
    for (int c = 128; c < 256; ++c) {
        ASCII_CODE b = static_cast<ASCII_CODE>(c);
        out.clear();
        doc::append_html(out, &b, 1);
        // Two or three bytes are what UTF-8 needs for the characters of the upper half: two for a
        // Russian letter, three for a frame line. An empty result, or a byte copied as it is,
        // fails.
        EXPECT_TRUE(out.size() == 2 || out.size() == 3) << c;
    }
    std::string box = "\xC9\xCD\xBB", html; // a frame's top in CP866
    doc::append_html(html, box);
    EXPECT_EQ(html, "╔═╗");
}

} // namespace
