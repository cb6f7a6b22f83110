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
        "<b>define</b> <i class=\"df\">предел</i>=<span class=\"nm\">10</span>",
        "<b>define</b> <i class=\"df\">двойной</i>(#)≡(<span class=\"nm\">2</span>*(#))",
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
    std::regex alias("<li class=\"alias\" id=\"i(\\d+)\"><i>(h|х|CH|Ч)</i>");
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
         {"</a> Main</h2>", "<span class=\"prg\">Программа</span> ≡", "<b>program</b> <i>a</i>;"},
         {}},
        {"@* Start @<Init@>=\nx := 1\n@ @p begin @<Init@> end.\n",
         {"</a> Start</h2>",
          "<a class=\"mr\" href=\"#m1\">⟨Init <span class=\"rn\">1</span>⟩</a> ≡"},
         {}},
        {"@* Один @ Два.\n@p begin end.\n",
         {"</a> Один</h2>", "<section class=\"module\" id=\"m2\">", "<p>Два.</p>"},
         {"Один @"}},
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

TEST(DocBook, MarksModulesTheChangeFileTouches) {
    support::TempDir dir;
    DocRun r = run_doc_source(dir, BOOK_SOURCE, "@x\nh := двойной(х)\n@y\nh := 3\n@z\n");
    EXPECT_EQ(r.exit_code, 2) << r.console; // Ч against CH, as without the change file
    EXPECT_NE(r.html.find("<section class=\"module changed\" id=\"m3\">"), std::string::npos);
    EXPECT_EQ(r.html.find("class=\"module changed\" id=\"m2\""), std::string::npos);
    EXPECT_NE(r.html.find("изменён</span>"), std::string::npos);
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
        {{"--help"}, 0, "--where PASCAL:СТРОКА"},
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

TEST(DocWhere, NamesTheModuleOfAPascalLine) {
    support::TempDir dir;
    dir.write("prog.zaq", cp866("Начало.\n@ @p program p;\n@<Тело@>\nend.\n"
                                "@ Тело.\n@<Тело@>=\nbegin\nwriteln(1)\n"));
    dir.write("prog.pas", "{1:}program p;\r\n{2:}begin writeln(1){:2}\r\nend.{:1}\r\n"
                          "begin{:1}\r\n");
    struct Case {
        long line;
        int exit_code;
        const char* console;
    } cases[] = {
        {1, 0, "prog.zaq:2: модуль 1 (программа)\n"},
        {2, 0, "prog.zaq:2: модуль 1 (программа)\n"},
        {3, 0, "prog.zaq:2: модуль 1 (программа)\n"},
        {9, 2, "! В Pascal-файле нет такой строки"},
    };
    for (const Case& c : cases) {
        DocRun r = run_doc(dir, {"--where", "prog.pas:" + std::to_string(c.line), "prog"});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.line << r.console;
        EXPECT_EQ(r.console.find(c.console), 0u) << c.line << r.console;
    }
    dir.write("prog.pas", "program p;\r\n{2:}x{:2}\r\n");
    DocRun first = run_doc(dir, {"--where", "prog.pas:2", "prog"});
    EXPECT_EQ(first.console, "prog.zaq:5: модуль 2 <Тело>\n");
    DocRun none = run_doc(dir, {"--where", "prog.pas:1", "prog"});
    EXPECT_EQ(none.exit_code, 2);
    dir.write("prog.pas", "{7:}x{:7}\r\n");
    DocRun foreign = run_doc(dir, {"--where", "prog.pas:1", "prog"});
    EXPECT_EQ(foreign.exit_code, 2);
    EXPECT_EQ(foreign.console, "! Pascal-файл не соответствует ZAQ-файлу\n");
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

    // --where on every line names a module whose "@" begins on the line it gives.
    std::istringstream lines(pas);
    std::string line;
    std::string zaq = read_file(dir.path() / "prog.zaq"), chg = dir.read("fix.chg");
    for (long k = 1; std::getline(lines, line); ++k) {
        std::vector<std::string> where_args = {"--where", "prog.pas:" + std::to_string(k)};
        where_args.insert(where_args.end(), inputs.begin(), inputs.end());
        DocRun w = run_doc(dir, where_args, "none");
        ASSERT_EQ(w.exit_code, 0) << k << w.console;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(w.console, m,
                                      std::regex("^(prog\\.zaq|fix\\.chg):(\\d+): модуль (\\d+)")))
            << w.console;
        EXPECT_TRUE(sections.count("m" + m[3].str()));
        if (k == 1) {
            EXPECT_EQ("{" + m[3].str() + ":}", line.substr(0, m[3].str().size() + 3));
        }
        std::istringstream file(m[1] == "prog.zaq" ? zaq : chg);
        std::string source_line;
        for (int j = 0; j < std::stoi(m[2]); ++j) std::getline(file, source_line);
        EXPECT_NE(source_line.find('@'), std::string::npos) << source_line;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, DocExample, ::testing::ValuesIn(example_dirs()),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).filename().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace
