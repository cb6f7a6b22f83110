// rvorpex-doc as a whole: small sources and the HTML fragments their books must
// hold, its command line, --where, and every example: sections, links, the
// markers of rvorpex's Pascal file and the answers of --where.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "doc/run.h"
#include "rvorpex.h"
#include "support.h"

namespace fs = std::filesystem;
using support::cp866;
using support::read_file;

namespace {

struct DocRun {
    int exit_code = -1;
    std::string console; // UTF-8
    std::string html;
};

void collect(void* text, const char* bytes, std::size_t count) {
    static_cast<std::string*>(text)->append(bytes, count);
}
std::size_t no_answer(void*, char*, std::size_t) { return 0; }

DocRun run_doc(const support::TempDir& dir, const std::vector<std::string>& args,
               const char* book = "prog.html") {
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    DocRun r;
    std::string console;
    r.exit_code = doc::run(args, platform::Console{collect, no_answer, &console});
    fs::current_path(before);
    r.console = support::utf8(console);
    r.html = dir.read(book);
    return r;
}

DocRun run_doc_source(const support::TempDir& dir, std::string_view source,
                      std::string_view change = {}) {
    dir.write("prog.zaq", cp866(source));
    if (change.empty()) return run_doc(dir, {"prog.zaq"});
    dir.write("fix.chg", cp866(change));
    return run_doc(dir, {"prog.zaq", "fix.chg"}, "fix.html");
}

constexpr const char* BOOK_SOURCE = R"(Книга для проверки: <всё> & "прочее".

@* Начало. Вступление с |х| и |h|.
@d предел=10
@d двойной(#)==(2*(#))
@p program t;
var х, h: integer; Ч, CH: integer;
begin @<Первый шаг@>; @<Второй шаг@> end.

@ Про шаг. @^шаги@>
@<Первый шаг@>=
х := h + предел

@ @<Второй...@>=
h := двойной(х)

@* Продолжение. Ещё немного.
@<Первый шаг@>+=
; Ч := CH
)";

TEST(DocBook, HoldsEveryPartOfASmallProgram) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, BOOK_SOURCE);
    // The aliases are the book's warnings; Ч against CH is rvorpex's own error too.
    EXPECT_EQ(r.exit_code, 2) << r.console;
    const char* fragments[] = {
        "<html lang=\"ru\">",
        "<meta charset=\"utf-8\">",
        "<p>Книга для проверки: &lt;всё&gt; &amp; &quot;прочее&quot;.</p>",
        "<li><a href=\"#m1\"><span class=\"tn\">1.</span>Начало</a></li>",
        "<li><a href=\"#m4\"><span class=\"tn\">4.</span>Продолжение</a></li>",
        "<section class=\"module\" id=\"m1\">",
        "<h2 class=\"mh ch\"><a class=\"mn\" href=\"#m1\">1.</a> Начало</h2>",
        "<b>define</b> <i class=\"df\" id=\"d3\" title=\"макрос\">предел</i>=<span "
        "class=\"nm\">10</span>",
        "<b>define</b> <i class=\"df\" id=\"d4\" title=\"макрос\">двойной</i>(#)≡(<span "
        "class=\"nm\">2</span>*(#))",
        "<span class=\"prg\">Программа</span> ≡",
        "<a class=\"mr\" href=\"#m2\">⟨Первый шаг <span class=\"rn\">2</span>⟩</a>",
        "<a class=\"mr\" href=\"#m3\">⟨Второй шаг <span class=\"rn\">3</span>⟩</a> ≡",
        "<p class=\"xr\">Используется в <a href=\"#m1\">1</a>.</p>\n"
        "<p class=\"xr\">См. также <a href=\"#m4\">4</a>.</p>",
        "⟨Первый шаг <span class=\"rn\">2</span>⟩</a> +≡",
        "<section id=\"names\">",
        "<section id=\"index\">",
        "<span>шаги</span>: <a href=\"#m2\">2</a>.",
        "<i>предел</i> <span class=\"tr\">→ prjedjel</span>: <a href=\"#m1\"><u>1</u></a>, "
        "<a href=\"#m2\">2</a>.",
        "В Pascal совпадает с",
    };
    for (const char* f : fragments) EXPECT_NE(r.html.find(f), std::string::npos) << f;
    // х and h, Ч and CH: written alike, each pointing at the other, one warning a pair.
    std::regex alias("<li class=\"alias\" id=\"i(\\d+)\"><i[^>]*>(h|х|CH|Ч)</i>");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.html.begin(), r.html.end(), alias),
                            std::sregex_iterator()),
              4);
    EXPECT_NE(r.console.find("! Идентификаторы h и х совпадут в Pascal: h"), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("! Идентификаторы CH и Ч совпадут в Pascal: CH"), std::string::npos);
    EXPECT_NE(r.console.find("! Имя не согласовано с Ч. (стр.7)\nvar х, h: integer; Ч, CH\n"),
              std::string::npos);
    // The book's warnings, after its name, show no source line.
    EXPECT_EQ(r.console.find("integer", r.console.find("Запись книги")), std::string::npos);
}

// Small books, each showing one way the book once read its source unlike rvorpex,
// or wrote it unlike HTML5: what it must hold, and what it must not.
TEST(DocBook, ShowsTheSourceAsRvorpexReadsIt) {
    struct Case {
        const char* source;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        int exit_code = -1; // -1: any
    } cases[] = {
        // Typewriter text is code, in the text and in the index.
        {"@* Файлы. Читает \\.{prog.zaq}. @.prog.zaq@>\n@p begin end.\n",
         {"Читает <code class=\"tt\">prog.zaq</code>.",
          "<code class=\"tt\">prog.zaq</code>: <a href=\"#m1\">1</a>."},
         {"<tt>"}},
        // Index entries that differ only in blanks are one.
        {"@ @^a  b@> @^ a b @> @.x   y@>\n@ @^a b@> @.x y @>\n@p begin end.\n",
         {"<span>a b</span>: <a href=\"#m1\">1</a>, <a href=\"#m2\">2</a>.",
          "<code class=\"tt\">x y</code>: <a href=\"#m1\">1</a>, <a href=\"#m2\">2</a>."},
         {"<span>a  b</span>", "<span> a b", "x   y"}},
        // A period in typewriter text or in "|...|" does not end a title.
        {"@* Файл \\.{prog.zaq} и поле |r.x|. Текст.\n@p begin end.\n",
         {"<title>Файл prog.zaq и поле r.x — prog.zaq</title>",
          "</a> Файл <code class=\"tt\">prog.zaq</code> и поле <code><i>r</i>.<i>x</i></code></h2>",
          " Текст.</p>"},
         {}},
        // A title ends at a control code that ends the commentary or opens a module.
        {"@* Main @p program a;\nbegin end.\n",
         {"</a> Main</h2>", "<span class=\"prg\">Программа</span> ≡",
          "<b>program</b> <a href=\"#d1\" title=\"a\"><i>a</i></a>;"},
         {}},
        {"@* Start @<Init@>=\nx := 1\n@ @p begin @<Init@> end.\n",
         {"</a> Start</h2>",
          "<a class=\"mr\" href=\"#m1\">⟨Init <span class=\"rn\">1</span>⟩</a> ≡"},
         {}},
        {"@* Один @ Два.\n@p begin end.\n",
         {"</a> Один</h2>", "<section class=\"module\" id=\"m2\">", "<p>Два.</p>"},
         {"Один @"}},
        // A module name written over two lines resolves as rvorpex resolves it.
        {"@ @p begin @<Две\nстроки@> end.\n@ @<Две строки@>=\nx := 1\n",
         {"<a class=\"mr\" href=\"#m2\">⟨Две строки <span class=\"rn\">2</span>⟩</a> <b>end</b>."},
         {"mr unresolved"},
         0},
        // Parts end where rvorpex's scanner ends them: after a rejected definition the
        // line is skipped as commentary, so "@p" inside its comment opens the program.
        {"@ @d x==1 { a @p b }\n begin end.\n",
         {"<span class=\"cm\">{ a </span></span></pre>",
          "<span class=\"prg\">Программа</span> ≡</div>\n<pre class=\"code\"><span "
          "class=\"l\"><a href=\"#d2\" title=\"b\"><i>b</i></a> }"},
         {"{ a @p b }"},
         2},
        // A definition rvorpex rejects is marked, with its message at its line, and is
        // not underlined in the index.
        {"@ @d x=1\n@d yy=2\n@p begin yy end.\n",
         {"<b>define</b> <span class=\"rej\"",
          "<span class=\"msg e\" id=\"e1\" title=\"prog.zaq:1\">◀ ! Определение отброшено, "
          "должно начинаться с идентификатора длиной &gt; 1</span>",
          "x</i>: <a href=\"#m1\">1</a>.", "<i>yy</i>: <a href=\"#m1\"><u>1</u></a>."},
         {"class=\"df\" id=\"d1\""},
         2},
        // A macro's name, numeric or textual, never reaches the Pascal file: no alias.
        {"@ @d дом=1\n@d хата==2\n@p var dom, hata: integer;\nbegin dom := дом + хата end.\n",
         {"<i>дом</i> <span class=\"tr\">→ dom</span>"},
         {"class=\"alias\""},
         0},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        DocRun r = run_doc_source(dir, c.source);
        for (const char* f : c.present)
            EXPECT_NE(r.html.find(f), std::string::npos) << c.source << "\nmissing: " << f;
        for (const char* f : c.absent)
            EXPECT_EQ(r.html.find(f), std::string::npos) << c.source << "\nunwanted: " << f;
        if (c.exit_code >= 0) {
            EXPECT_EQ(r.exit_code, c.exit_code) << c.source << r.console;
        }
    }
}

// Identifiers written alike in Pascal are one group: one warning with a few of its
// members and the count, and in the index every member linked once with the first
// one; an identifier written as a reserved word is reported too.
// An index entry in program text whose key runs over several lines, past 255 bytes,
// keeps its module.
TEST(DocBook, ALongIndexEntryLinksToItsModule) {
    support::TempDir dir;
    std::string line(60, 'k');
    DocRun r = run_doc_source(dir, "@ Текст.\n@p begin @." + line + "\n" + line + "\n" + line +
                                       "\n" + line + "\n" + line + "@> end.\n");
    std::size_t entry = r.html.find("kkkk</code>: <a href=\"#m1\">1</a>.");
    EXPECT_NE(entry, std::string::npos) << r.html.substr(r.html.find("id=\"index\""));
}

TEST(DocBook, ReportsEachGroupOfAliasesOnce) {
    support::TempDir dir;
    DocRun r = run_doc_source(
        dir, "@ @p var Hata, hata, хата, ХАТА, хатА: integer; то: integer;\nbegin end.\n");
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(r.exit_code, 2) << r.console; // rvorpex's own errors: names not agreed
    EXPECT_EQ(count(r.console, "совпадут в Pascal: Hata"), 1u) << r.console;
    EXPECT_NE(r.console.find("! Идентификаторы Hata, hata, "), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(" и ещё 2 совпадут в Pascal: Hata"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("! Идентификатор то совпадёт в Pascal со служебным словом to"),
              std::string::npos)
        << r.console;
    std::string index = r.html.substr(r.html.find("<section id=\"index\">"));
    EXPECT_EQ(count(index, "<li class=\"alias\""), 6u) << index;
    EXPECT_EQ(count(index, "В Pascal совпадает с"), 5u) << index;
    EXPECT_EQ(count(index, "<a href=\"#i"), 8u) << index; // 2 * (5 - 1): linear in the group
    EXPECT_NE(index.find("то</i> <span class=\"tr\">→ to</span>: <a href=\"#m1\">1</a>. "
                         "<span class=\"al\">В Pascal это служебное слово.</span>"),
              std::string::npos)
        << index;
}

// Where the link of the first `name` of program text (or of "|...|" with
// `in_commentary`) leads: "mN" for a place in module N, "index" for its index entry,
// with the link's tooltip; empty when it has no link.
std::string link_target(const std::string& html, const std::string& name, bool in_commentary) {
    std::smatch m;
    std::string before = in_commentary ? "<code>" : "";
    if (!std::regex_search(
            html, m,
            std::regex(before + "<a href=\"#(d\\d+)\" title=\"([^\"]*)\"><i>" + name + "</i></a>")))
        return "";
    std::size_t at = html.find("id=\"" + m[1].str() + "\"");
    if (at == std::string::npos) return "lost " + m[1].str();
    std::size_t index = html.find("<section id=\"index\">");
    std::string where = "index";
    if (at < index) {
        std::size_t section = html.rfind("<section class=\"module", at);
        std::smatch id;
        std::string head = html.substr(section, 60);
        std::regex_search(head, id, std::regex("id=\"(m\\d+)\""));
        where = id[1];
    }
    return where + " " + m[2].str();
}

// An identifier links to the module of its "@d", else to where "@!" marks it, else to
// its index entry, from program text and from "|...|", before or after that place;
// its tooltip is its Pascal spelling.
TEST(DocBook, LinksIdentifiersToWhereTheyAreDefined) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, "@ Сначала |сумма|, |integer|, |i|, |j| и |нигде|.\n"
                                   "@p var сумма: integer;\n"
                                   "begin for i := 1 to 2 do сумма := двойной(i) + предел end.\n"
                                   "@ @d двойной(#)==(2*(#))\n"
                                   "@d предел=10\n"
                                   "@ Потом |сумма|. @<Ещё@>=\n"
                                   "var @!сумма: integer;\n");
    struct Case {
        const char* name;
        bool in_commentary;
        const char* target;
    } cases[] = {
        {"сумма", true, "m3 summa"},
        {"сумма", false, "m3 summa"},
        {"двойной", false, "m2 макрос"},
        {"предел", false, "m2 макрос"},
        {"integer", true, "index integer"},
        {"integer", false, "index integer"},
        {"нигде", true, ""}, // rvorpex never read it in the program
        // rvorpex reads a one-letter identifier as a sign: one always links, if need be
        // to an entry of its own.
        {"i", true, "index i"},
        {"j", true, "index j"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_target(r.html, c.name, c.in_commentary), c.target) << c.name;
    // The place of the definition is the anchor itself, underlined.
    EXPECT_NE(r.html.find("<i class=\"df\" id=\""), std::string::npos);
    EXPECT_NE(r.html.find("title=\"макрос\">двойной</i>(#)"), std::string::npos);
    EXPECT_NE(r.html.find(">j</i>.</li>"), std::string::npos);
}

// Each line of program text is an element of its own, with its indentation, so that a
// long line wraps beyond it; what a line leaves open is closed at its end and opened
// again on the next line, and a blank line inside the text stays.
TEST(DocBook, SetsEachLineOfProgramTextApart) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, "@ @p begin\n    x := 1; { a |y\n  z| b }\n\n@t c\nd@>\nend.\n");
    EXPECT_NE(
        r.html.find(
            "<pre class=\"code\"><span class=\"l\"><b>begin</b></span>"
            "<span class=\"l\" style=\"--n:4\">    <a href=\"#d1\" title=\"x\"><i>x</i></a> := "
            "<span class=\"nm\">1</span>; <span class=\"cm\">{ a <code><a href=\"#d2\" "
            "title=\"y\"><i>y</i></a></code></span></span>"
            "<span class=\"l\" style=\"--n:2\"><span class=\"cm\"><code>  <a href=\"#d3\" "
            "title=\"z\"><i>z</i></a></code> b }</span></span>"
            "<span class=\"l\"></span>"
            "<span class=\"l\"><span class=\"tx\"> c</span></span>"
            "<span class=\"l\"><span class=\"tx\">d</span></span>"
            "<span class=\"l\"><b>end</b>.</span></pre>"),
        std::string::npos)
        << r.html;
    EXPECT_NE(r.html.find("pre.code .l { display: block;"), std::string::npos);
}

TEST(DocBook, MarksModulesTheChangeFileTouches) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, BOOK_SOURCE, "@x\nh := двойной(х)\n@y\nh := 3\n@z\n");
    EXPECT_EQ(r.exit_code, 2) << r.console; // Ч against CH, as without the change file
    EXPECT_NE(r.html.find("<section class=\"module changed\" id=\"m3\">"), std::string::npos);
    EXPECT_EQ(r.html.find("class=\"module changed\" id=\"m2\""), std::string::npos);
    EXPECT_NE(r.html.find("изменён</span>"), std::string::npos);
}

// The modules marked changed are exactly those that hold a line of the change file
// or lost a line of the source to it.
TEST(DocBook, MarksExactlyTheModulesTheChangeFileChanged) {
    constexpr const char* source = "@ Один.\n@<A@>=\nx := 1\n@ Два.\n@<A@>+=\n; y := 2\n; z := 3\n"
                                   "@ @p begin @<A@> end.\n@ Конец.\n@<B@>=\nw\n";
    struct Case {
        const char* change;
        std::vector<int> changed;
    } cases[] = {
        {"@x\n@ Два.\n@y\n@ Второй.\n@z\n", {2}}, // the line that opens module 2
        {"@x\n; y := 2\n@y\n@z\n", {2}},          // a line deleted, none put in
        {"@x\nw\n@y\n@z\n", {4}},                 // the last line deleted
        {"@x\n; z := 3\n@y\n; z := 4\n@ Вставка.\n@z\n", {2, 3}},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        DocRun r = run_doc_source(dir, source, c.change);
        std::vector<int> marked;
        std::regex changed("<section class=\"module changed\" id=\"m(\\d+)\">");
        for (auto m = std::sregex_iterator(r.html.begin(), r.html.end(), changed);
             m != std::sregex_iterator(); ++m)
            marked.push_back(std::stoi((*m)[1]));
        EXPECT_EQ(marked, c.changed) << c.change << r.console;
    }
}

// The source lines a change replaced, folded away in the module that holds the first
// line put in their place (which may begin there), or, when they are only deleted, in
// the module that holds the line before them.
TEST(DocBook, ShowsWhatAChangeReplaced) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir,
                              "@ Один.\n@p x := 1;\ny := 2;\n"
                              "@ Два.\n@<Шаг@>= z := 3\n"
                              "@ Три.\n@<Шаг@>+= w := 4\n",
                              "@x\ny := 2;\n@y\n@z\n"
                              "@x\n@ Два.\n@y\n@ Два, иначе.\n@z\n"
                              "@x\n@<Шаг@>+= w := 4\n@y\n@<Шаг@>+= w := 5\n@z\n");
    auto section = [&](int n) {
        std::size_t at = r.html.find("id=\"m" + std::to_string(n) + "\"");
        return r.html.substr(at, r.html.find("</section>", at) - at);
    };
    const char* expected[] = {
        "<details class=\"old\">\n<summary>Строки prog.zaq, заменённые файлом изменений: "
        "3</summary>\n<pre class=\"old\">y := 2;</pre>\n</details>\n",
        "<details class=\"old\">\n<summary>Строки prog.zaq, заменённые файлом изменений: "
        "4</summary>\n<pre class=\"old\">@ Два.</pre>\n</details>\n",
        "<details class=\"old\">\n<summary>Строки prog.zaq, заменённые файлом изменений: "
        "7</summary>\n<pre class=\"old\">@&lt;Шаг@&gt;+= w := 4</pre>\n</details>\n",
    };
    for (int n = 1; n <= 3; ++n) {
        std::string s = section(n);
        EXPECT_NE(s.find(expected[n - 1]), std::string::npos) << n << "\n" << s;
        EXPECT_EQ(s.find("<details"), s.rfind("<details")) << n << "\n" << s;
    }
    EXPECT_NE(section(2).find("<p>Два, иначе.</p>"), std::string::npos);
}

TEST(DocBook, ReportsNamesAsRvorpexDoesAndStillWritesTheBook) {
    support::TempDir dir;
    std::string source = "@ @p @<Нет...@> @<Шаг@>\n@ @<Ша...@>= x\n@ @<Ш...@>= y\n@ @<Шаги@>= z\n";
    DocRun doc_run = run_doc_source(dir, source);
    support::RunResult rv = support::run_source(dir, source);
    EXPECT_EQ(doc_run.exit_code, 2);
    EXPECT_EQ(rv.exit_code, 2);
    // Every report of rvorpex's reading, with its location, comes the same way.
    std::string reports = rv.console_utf8();
    reports = reports.substr(reports.find('!'));
    reports = reports.substr(0, reports.find("\nЗапись"));
    EXPECT_NE(doc_run.console.find(reports), std::string::npos) << doc_run.console << reports;
    EXPECT_NE(doc_run.html.find("<span class=\"mr unresolved\""), std::string::npos);
    EXPECT_NE(doc_run.html.find("⟨Нет...⟩"), std::string::npos);
    EXPECT_NE(
        doc_run.html.find("<a class=\"mr\" href=\"#m2\">⟨Шаг <span class=\"rn\">2</span>⟩</a> ≡"),
        std::string::npos);
}

TEST(DocBook, ChangeFileMismatchGivesTheSameMessage) {
    support::TempDir dir;
    std::string source = "@ @p begin\nx := 1\nend.\n";
    std::string change = "@x\nx := 2\n@y\nx := 3\n@z\n";
    DocRun doc_run = run_doc_source(dir, source, change);
    support::RunResult rv = support::run_source(dir, source, change);
    EXPECT_EQ(doc_run.exit_code, 2);
    std::string reports = rv.console_utf8();
    reports = reports.substr(reports.find('!'));
    reports = reports.substr(0, reports.find("\nЗапись"));
    EXPECT_NE(doc_run.console.find(reports), std::string::npos) << doc_run.console << reports;
    EXPECT_NE(doc_run.html.find("id=\"m1\""), std::string::npos);
}

TEST(DocBook, AnUnchangedBookKeepsItsDateAndAChangedOneIsReplaced) {
    support::TempDir dir;
    DocRun first = run_doc_source(dir, BOOK_SOURCE);
    ASSERT_FALSE(first.html.empty()) << first.console;
    const auto past = fs::last_write_time(dir.path() / "prog.html") - std::chrono::hours(24);
    fs::last_write_time(dir.path() / "prog.html", past);
    EXPECT_EQ(run_doc_source(dir, BOOK_SOURCE).html, first.html);
    EXPECT_EQ(fs::last_write_time(dir.path() / "prog.html"), past);

    DocRun changed = run_doc_source(dir, std::string(BOOK_SOURCE) + "@ Ещё модуль.\n");
    EXPECT_NE(changed.html, first.html);
    EXPECT_NE(fs::last_write_time(dir.path() / "prog.html"), past);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The HTML of module n's section.
std::string section_of(const std::string& html, int n) {
    std::size_t from = html.find("id=\"m" + std::to_string(n) + "\"");
    if (from == std::string::npos) return {};
    return html.substr(from, html.find("</section>", from) - from);
}

// Module 2 is used twice with module 3 between them, module 4 continues it, module
// 5 has no code and module 6's name is used nowhere. rvorpex writes:
//   1 {1:}program t;begin{2:}x:=1{:2}{4:};y:=2{:4};{3:}aaaaaaaaaa:=1;
//   2 bbbbbbbbbb:=2;cccccccccc:=3;dddddddddd:=4;eeeeeeeeee:=5;ffffffffff:=6;
//   3 gggggggggg:=7;hhhhhhhhhh:=8;iiiiiiiiii:=9;jjjjjjjjjj:=10;kkkkkkkkkk:=11;
//   4 llllllllll:=12{:3};{2:}x:=1{:2}{4:};y:=2{:4}end.{:1}
TEST(DocBook, EachModuleNamesItsPascalLines) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, "@ Начало.\n@p program t;\n"
                                   "begin @<Шаг@>; @<Длинный@>; @<Шаг@> end.\n"
                                   "@ @<Шаг@>=\nx := 1\n@ @<Длинный@>=\n"
                                   "aaaaaaaaaa := 1; bbbbbbbbbb := 2; cccccccccc := 3;\n"
                                   "dddddddddd := 4; eeeeeeeeee := 5; ffffffffff := 6;\n"
                                   "gggggggggg := 7; hhhhhhhhhh := 8; iiiiiiiiii := 9;\n"
                                   "jjjjjjjjjj := 10; kkkkkkkkkk := 11; llllllllll := 12\n"
                                   "@ @<Шаг@>+=\n; y := 2\n@ Без кода.\n@ @<Нигде@>= z := 3\n");
    ASSERT_EQ(r.exit_code, 0) << r.console;
    struct Case {
        int module;
        const char* lines; // null: none shown
    } cases[] = {
        {1, "Pascal: строки 1, 4."}, // around the modules it uses
        {2, "Pascal: строки 1, 4."}, // used twice
        {3, "Pascal: строки 1–4."},
        {4, "Pascal: строки 1, 4."}, // a continuation shows its own lines
        {5, nullptr},                // no code
        {6, "В Pascal-файл не попадает."},
    };
    for (const Case& c : cases) {
        std::string section = section_of(r.html, c.module);
        if (c.lines)
            EXPECT_NE(section.find(std::string("<p class=\"pl\">") + c.lines + "</p>"),
                      std::string::npos)
                << c.module << "\n"
                << section;
        else
            EXPECT_EQ(section.find("class=\"pl\""), std::string::npos) << section;
    }

    // A module used 40 times, each time on lines of its own: the first 32 places, and
    // how many more.
    std::string source = "@ @p begin\n";
    for (int k = 0; k < 40; ++k) source += "@<A@>; @<B@>;\n";
    source += "end.\n@ @<A@>= x := 1\n@ @<B@>= aaaaaaaaaaaaaaaaaaaaaaaa := 1;\n"
              "bbbbbbbbbbbbbbbbbbbbbbbb := 2; cccccccccccccccccccccccc := 3;\n"
              "dddddddddddddddddddddddd := 4\n";
    DocRun many = run_doc_source(dir, source);
    ASSERT_EQ(many.exit_code, 0) << many.console;
    std::string lines = "<p class=\"pl\">Pascal: строки 1, 3";
    for (int k = 1; k < 16; ++k)
        lines += ", " + std::to_string(5 * k + 1) + ", " + std::to_string(5 * k + 3);
    lines += "; и ещё мест: 8.</p>";
    EXPECT_NE(section_of(many.html, 2).find(lines), std::string::npos) << lines << "\n"
                                                                       << section_of(many.html, 2);
}

// A reading error in the change file and one in the source after a dropped "@s" line,
// an error of phase two, and an alias the book finds: each stands beside its line
// and in a list, by its line as an editor counts it.
TEST(DocBook, MessagesStandAtTheirLinesAndAreListedAtTheTop) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir,
                              "@ Начало.\n@s пропущена\n@p begin\nx := 1;\ny := 2 @d\n"
                              "z := 99999999999;\nh := х\nend.\n",
                              "@x\nx := 1;\n@y\nx := 1 @d\n@z\n");
    ASSERT_EQ(r.exit_code, 2) << r.console;
    EXPECT_NE(r.console.find("! @d отбрасывается в текстах Pascal. (стр.4)"), std::string::npos)
        << r.console; // rvorpex's own count leaves out the dropped line
    const char* listed[] = {
        "<li class=\"msg e\"><a href=\"#e1\">fix.chg:4</a>: ! @d отбрасывается в текстах "
        "Pascal</li>",
        "<li class=\"msg e\"><a href=\"#e2\">prog.zaq:5</a>: ! @d отбрасывается в текстах "
        "Pascal</li>",
        "<li class=\"msg e\"><a href=\"#e3\">prog.zaq:6</a>: ! Константа слишком велика</li>",
    };
    std::size_t list = r.html.find("<section id=\"messages\">");
    std::size_t main = r.html.find("<main>");
    ASSERT_NE(list, std::string::npos);
    for (const char* l : listed) {
        std::size_t at = r.html.find(l);
        EXPECT_TRUE(at > list && at < main) << l << "\n" << r.html.substr(list, main - list);
    }
    const char* beside[] = {
        "<a href=\"#d1\" title=\"x\"><i>x</i></a> := <span class=\"nm\">1</span> @d<span "
        "class=\"msg e\" id=\"e1\"",
        "<a href=\"#d2\" title=\"y\"><i>y</i></a> := <span class=\"nm\">2</span> @d<span "
        "class=\"msg e\" id=\"e2\"",
        "<a href=\"#d3\" title=\"z\"><i>z</i></a> := <span class=\"nm\">99999999999</span>;<span "
        "class=\"msg e\" id=\"e3\"",
    };
    for (const char* b : beside) EXPECT_NE(r.html.find(b), std::string::npos) << b;
    // The book's own warning comes with the index, where it is found.
    std::size_t warnings = r.html.find("<section id=\"warnings\">");
    ASSERT_NE(warnings, std::string::npos);
    EXPECT_NE(r.html.find("<li class=\"msg w\">! Идентификаторы h и х совпадут в Pascal: h</li>",
                          warnings),
              std::string::npos);
}

TEST(DocCommandLine, Codes) {
    support::TempDir dir;
    dir.write("prog.zaq", cp866("@ @p begin end.\n"));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* console;
    } cases[] = {
        {{}, 10, "Использование"},
        {{"--frobnicate", "prog"}, 10, "Неизвестный параметр --frobnicate\n"},
        {{"-o"}, 10, "Не хватает значения параметра -o"},
        {{"--where", "prog.pas", "prog"}, 10, "Ожидается --where PASCAL:СТРОКА"},
        {{"--pascal", "p.pas", "prog"}, 10, "--pascal нужен только для --messages"},
        {{"--messages", "--where", "p.pas:1", "prog"}, 10, "не соединяется с --messages"},
        {{"--messages", "prog", "--pascal"}, 10, "Не хватает значения параметра --pascal"},
        {{"--help"}, 0, "--where PASCAL:СТРОКА"},
        {{"--help"}, 0, "--messages"},
        {{"--version"}, 0, "rvorpex-doc 1.0"},
        {{"missing"}, 11, "Файл missing.zaq не существует"},
        {{"prog", "-o", "prog.zaq"}, 3, "совпадает с входным файлом"},
        {{"prog", "nosuch"}, 2, "Файл nosuch.chg не существует. Обработаю ZAQ без него."},
        {{"prog", "NUL", "-o", "book.html"}, 0, "Запись книги book.html"},
    };
    for (const Case& c : cases) {
        DocRun r = run_doc(dir, c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << r.console;
        EXPECT_NE(r.console.find(c.console), std::string::npos) << shown << r.console;
    }
    EXPECT_EQ(support::utf8(dir.read("prog.zaq")), "@ @p begin end.\n");
    EXPECT_TRUE(dir.exists("book.html"));
    // The book is named for the change file when there is one.
    dir.write("fix.chg", "");
    EXPECT_EQ(run_doc(dir, {"prog", "fix.chg"}, "fix.html").exit_code, 0);
    EXPECT_TRUE(dir.exists("fix.html"));
}

// --where answers with the place that spells the token at a line and column, the
// module that wrote it and the macros it came through; a Pascal file that no longer
// fits the source gives no place at all.
TEST(DocWhere, TracesATokenToItsSpelling) {
    support::TempDir dir;
    dir.write("prog.zaq", cp866("@ Пример.\n@d квадрат(#)==((#)*(#))\n@d два=2\n@p program p;\n"
                                "var нетакой: integer;\nbegin\n  @<Печать@>\nend.\n"
                                "@ @<Печать@>=\nнетакой := квадрат(два+нетакой);\n"
                                "writeln(нетакой)\n"));
    support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"});
    ASSERT_EQ(dir.read("prog.pas").substr(0, 60),
              "{1:}program p;var njetakoj:integer;\r\nbegin{2:}njetakoj:=((2+");
    struct Case {
        const char* place;
        const char* answer;
    } cases[] = {
        {"prog.pas:2", "prog.zaq:6:1: модуль 1 (программа)\n"},  // the line's first token
        {"prog.pas:2:6", "prog.zaq:9:1: модуль 2 <Печать>\n"},   // {2:}: the module's "@"
        {"prog.pas:2:13", "prog.zaq:10:1: модуль 2 <Печать>\n"}, // inside a word
        {"prog.pas:2:20", "prog.zaq:2:16: модуль 2 <Печать>\n"   // from a macro's body
                          "prog.zaq:10:12: note: раскрыт макрос квадрат\n"},
        {"prog.pas:2:22", "prog.zaq:10:20: модуль 2 <Печать>\n"}, // a numeric macro's value
        {"prog.pas:2:26", "prog.zaq:10:24: модуль 2 <Печать>\n"}, // an argument
        {"prog.pas:3:17", "prog.zaq:11:16: модуль 2 <Печать>\n"}, // ")"
    };
    std::vector<std::string> all;
    std::string answers;
    for (const Case& c : cases) {
        DocRun r = run_doc(dir, {"--where", c.place, "prog"}, "none");
        EXPECT_EQ(r.exit_code, 0) << c.place << r.console;
        EXPECT_EQ(r.console, c.answer) << c.place;
        all.insert(all.end(), {"--where", c.place});
        answers += c.answer;
    }
    // Many places in one run, answered in order.
    all.push_back("prog");
    EXPECT_EQ(run_doc(dir, all, "none").console, answers);

    // Past the line's end: its last token, "{:1}", module 1's "@".
    EXPECT_EQ(run_doc(dir, {"--where", "prog.pas:3:500", "prog"}, "none").console,
              "prog.zaq:1:1: модуль 1 (программа)\n");
    DocRun past = run_doc(dir, {"--where", "prog.pas:9", "prog"}, "none");
    EXPECT_EQ(past.exit_code, 2);
    EXPECT_EQ(past.console, "prog.pas:9: ! В Pascal-файле нет такой строки\n");

    dir.write("prog.pas", dir.read("prog.pas") + "x");
    DocRun stale = run_doc(dir, {"--where", "prog.pas:1", "prog"}, "none");
    EXPECT_EQ(stale.exit_code, 2);
    EXPECT_EQ(stale.console, "! Pascal-файл prog.pas не соответствует ZAQ-файлу prog.zaq: "
                             "rvorpex записал бы его сейчас иначе\n");

    struct Unreadable {
        std::string name;
        const char* message;
    } unreadable[] = {
        {"/dev/zero", "! Это не Pascal-файл, а папка или устройство: /dev/zero\n"},
        {dir.path().string(), "! Это не Pascal-файл, а папка или устройство: "},
        {"missing.pas", "! Нет Pascal-файла missing.pas\n"},
    };
    for (const Unreadable& u : unreadable) {
        DocRun r = run_doc(dir, {"--where", u.name + ":1", "prog"}, "none");
        EXPECT_EQ(r.exit_code, 3) << u.name;
        EXPECT_EQ(r.console.find(u.message), 0u) << r.console;
    }
    for (const char* bad : {"prog.pas", "prog.pas:0", "prog.pas:-3", ":5"})
        EXPECT_EQ(run_doc(dir, {"--where", bad, "prog"}, "none").exit_code, 10) << bad;
    EXPECT_EQ(run_doc(dir, {"--where", "a.pas:1", "--where", "b.pas:1", "prog"}, "none").exit_code,
              10);
}

// The whole-run cases, errors and all: the book's links land, and every module
// rvorpex marks in its Pascal file has its section.
TEST(DocBook, EveryCaseOfRvorpexHasItsSections) {
    fs::path root = fs::path(RVORPEX_SOURCE_DIR) / "tests" / "cases";
    for (const auto& e : fs::directory_iterator(root)) {
        fs::path source = e.path() / "prog.zaq.utf8";
        if (!fs::exists(source)) continue;
        support::TempDir dir;
        DocRun r = run_doc_source(dir, read_file(source));
        // A fatal end in phase two (as rvorpex's) still leaves the book.
        EXPECT_LE(r.exit_code, std::stoi(read_file(e.path() / "expected.exit")) == 3 ? 3 : 2)
            << e.path();
        EXPECT_NE(r.html.find("</html>"), std::string::npos) << e.path();
        std::regex id_re("id=\"([^\"]+)\""), href_re("href=\"#([^\"]*)\"");
        std::set<std::string> ids;
        for (auto it = std::sregex_iterator(r.html.begin(), r.html.end(), id_re);
             it != std::sregex_iterator(); ++it)
            ids.insert((*it)[1]);
        for (auto it = std::sregex_iterator(r.html.begin(), r.html.end(), href_re);
             it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(ids.count((*it)[1])) << e.path() << " " << (*it)[1];
        support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"});
        std::string pas = dir.read("prog.pas");
        std::regex marker("\\{(\\d+):\\}");
        for (auto it = std::sregex_iterator(pas.begin(), pas.end(), marker);
             it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(ids.count("m" + (*it)[1].str())) << e.path() << " " << (*it)[1];
    }
}

// ---------------------------------------------------------------- every example

std::vector<std::string> example_dirs() {
    std::vector<std::string> dirs;
    for (fs::path root :
         {fs::path(RVORPEX_SHARED_EXAMPLES_DIR), fs::path(RVORPEX_SOURCE_DIR) / "examples"})
        if (!root.empty() && fs::exists(root))
            for (const auto& e : fs::directory_iterator(root))
                if (e.is_directory() && fs::exists(e.path() / "prog.zaq"))
                    dirs.push_back(e.path().string());
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

std::set<std::string> all_matches(const std::string& text, const std::regex& re) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[1]);
    return found;
}

class DocExample : public ::testing::TestWithParam<std::string> {};

TEST_P(DocExample, SectionsLinksMarkersAndWhere) {
    fs::path src = GetParam();
    support::TempDir dir;
    dir.write("prog.zaq", read_file(src / "prog.zaq"));
    bool change = fs::exists(src / "fix.chg");
    if (change) dir.write("fix.chg", read_file(src / "fix.chg"));
    std::vector<std::string> inputs = {"prog.zaq"};
    if (change) inputs.push_back("fix.chg");
    std::vector<std::string> args = inputs;
    args.insert(args.end(), {"-o", "book.html"});
    DocRun r = run_doc(dir, args, "book.html");
    EXPECT_EQ(r.exit_code, 0) << r.console;

    // The sections are modules 1..N, N as the book's header counts them.
    std::set<std::string> ids = all_matches(r.html, std::regex("id=\"([^\"]+)\""));
    std::smatch count;
    ASSERT_TRUE(std::regex_search(r.html, count, std::regex("модулей: (\\d+)")));
    int modules = std::stoi(count[1]);
    std::set<std::string> sections = all_matches(r.html, std::regex("id=\"(m\\d+)\""));
    std::set<std::string> expected;
    for (int n = 1; n <= modules; ++n) expected.insert("m" + std::to_string(n));
    EXPECT_EQ(sections, expected);
    EXPECT_TRUE(ids.count("names") && ids.count("index"));

    // Every element is closed, in order.
    std::vector<std::string> open;
    std::regex tag_re("<(/?)([a-z0-9]+)");
    for (auto it = std::sregex_iterator(r.html.begin(), r.html.end(), tag_re);
         it != std::sregex_iterator(); ++it) {
        std::string tag = (*it)[2];
        if (tag == "meta") continue;
        if ((*it)[1].length() == 0) {
            open.push_back(tag);
        } else {
            ASSERT_FALSE(open.empty()) << tag;
            ASSERT_EQ(open.back(), tag);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());

    // Every internal link lands on an id.
    for (const std::string& target : all_matches(r.html, std::regex("href=\"#([^\"]*)\"")))
        EXPECT_TRUE(ids.count(target)) << target;

    // Every module rvorpex marks in its Pascal file has its section.
    support::RunResult rv =
        support::run_in(dir, {"prog.zaq", change ? "fix.chg" : "nul", "prog.pas", "prog.pool"});
    ASSERT_EQ(rv.exit_code, 0);
    std::string pas = dir.read("prog.pas");
    std::set<std::string> marked = all_matches(pas, std::regex("\\{(\\d+):\\}"));
    EXPECT_FALSE(marked.empty());
    for (const std::string& n : marked) EXPECT_TRUE(sections.count("m" + n)) << n;

    // --where on every line, in one run: each answer is a place of the source or
    // the change file and a module with its section; the first line's "{N:}" is
    // module N's "@".
    std::vector<std::string> where_args;
    std::istringstream lines(pas);
    std::string line, first_line;
    long pascal_lines = 0;
    while (std::getline(lines, line)) {
        if (pascal_lines == 0) first_line = line;
        where_args.insert(where_args.end(),
                          {"--where", "prog.pas:" + std::to_string(++pascal_lines)});
    }
    where_args.insert(where_args.end(), inputs.begin(), inputs.end());
    DocRun w = run_doc(dir, where_args, "none");
    ASSERT_EQ(w.exit_code, 0) << w.console;
    std::regex answer_re("^(prog\\.zaq|fix\\.chg):(\\d+):(\\d+): модуль (\\d+)");
    std::regex note_re("^(prog\\.zaq|fix\\.chg):(\\d+):(\\d+): note: раскрыт макрос ");
    std::istringstream answers(w.console);
    std::string answer;
    long answered = 0;
    std::string zaq = read_file(dir.path() / "prog.zaq"), chg = dir.read("fix.chg");
    while (std::getline(answers, answer)) {
        std::smatch m;
        // A line's first token that came out of a macro's body is followed by notes.
        if (std::regex_search(answer, m, note_re)) continue;
        ASSERT_TRUE(std::regex_search(answer, m, answer_re)) << answer;
        EXPECT_TRUE(sections.count("m" + m[4].str())) << answer;
        if (++answered == 1) {
            EXPECT_EQ("{" + m[4].str() + ":}", first_line.substr(0, m[4].str().size() + 3));
            std::istringstream file(m[1] == "prog.zaq" ? zaq : chg);
            std::string source_line;
            for (int j = 0; j < std::stoi(m[2]); ++j) std::getline(file, source_line);
            EXPECT_EQ(source_line[std::stoul(m[3]) - 1], '@') << source_line;
        }
    }
    EXPECT_EQ(answered, pascal_lines);
}

INSTANTIATE_TEST_SUITE_P(Examples, DocExample, ::testing::ValuesIn(example_dirs()),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).filename().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace
