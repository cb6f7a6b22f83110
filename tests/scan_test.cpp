// Phase one: tiny sources are run in-process and the stored result is read back
// from the tables: the token bytes of texts, the scanner's tokens as they are
// stored, numeric values, module chains, and every report with its location.
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "memory/memory.h"
#include "scan/scan.h"
#include "support.h"
#include "tables.h"

using namespace tables;

namespace {

// Stored as two bytes, this prefix and then the character itself. It sets apart letters such as я
// and, in assembler text, blanks and semicolons that must survive, so a plain ';' and a prefixed
// ';' are different tokens in the expectations below.
constexpr int LITERAL = scan::LITERAL_CHAR_PREFIX;
// Keeps neighbours joined when the stored text no longer shows that they touched: "10h" is stored
// with this code before the h, while "10 h" drops its blank and gets none.
constexpr int GLUE = scan::GLUE_CODE;

// The unnamed module's first text.
Bytes program_text() { return text_bytes(memory::TEXT_LINK[0]); }

// ---------------------------------------------------------------- stored texts

TEST(StoredTexts, KeepTheTokensOfAMacroBody) {
    // Bodies left open are completed in storage: "((a" gains two closing parentheses, a string cut
    // off by the line end gains its quote. Byte 2 brackets a verbatim string, and the line end
    // inside one counts as a blank before the closing 2. Single letters stand for themselves;
    // longer names become two-byte references, so these bodies avoid them.
    struct Case {
        const char* body;
        Bytes bytes;
    } cases[] = {
        {"f(x)", chars("f(x)")},
        {"(a", chars("(a)")},
        {"((a", chars("((a))")},
        {"#+1", chars("#+1")}, // no parameter: "#" stays
        {"'it''s'", chars("'it''s'")},
        {"'a@@b'", chars("'a@b'")},
        {"'я x'", Bytes({'\'', LITERAL, 239, ' ', 'x', '\''})},
        {"'ab", chars("'ab'")}, // closed at the end of the line
        {"@=x@@y@>", Bytes({2, 'x', '@', 'y', 2})},
        {"@=я@>", Bytes({2, LITERAL, 239, 2})},
        {"@=a@dc@>", Bytes({2, 'a', 2, 'c'})}, // the pair ends the literal string
        {"@=ab\nc", Bytes({2, 'a', 'b', ' ', 2, 'c'})},
        {"я", Bytes({LITERAL, 239})},
        {"К", Bytes({LITERAL, 138})}, // never the module start, whatever its byte
        {"В", Bytes({LITERAL, 130})},
        {"", Bytes({})},
    };
    for (const Case& c : cases) {
        // Nothing follows the body, so the end of the input ends the definition. Some bodies also
        // cause a report; only the stored text is compared here.
        run(std::string("@ @d mm==") + c.body);
        EXPECT_EQ(macro_body("mm"), c.bytes) << c.body;
    }
}

TEST(StoredTexts, KeepTheScannersTokens) {
    // Blanks and ordinary comments leave no trace, yet "(*" and "@{" both store 9 and their
    // closers 10, so those comments are kept. An escaped brace does not close a comment: in "a {
    // \} } e" the second brace does. Hexadecimal digits are stored in upper case, which keeps the
    // e of 1e5 a digit instead of an exponent.
    struct Case {
        const char* body;
        Bytes bytes;
    } cases[] = {
        {"10h", Bytes({'1', '0', GLUE, 'h'})},
        {"10 h", chars("10h")},
        {"12+3", chars("12+3")},
        {"x..y", Bytes({'x', scan::RANGE_CODE, 'y'})},
        {"(.1.)", chars("[1]")},
        {"a:=b", Bytes({'a', scan::ASSIGN_CODE, 'b'})},
        {"a<>b<=c>=d", Bytes({'a', scan::UNEQUAL_CODE, 'b', scan::LESS_EQUAL_CODE, 'c',
                              scan::GREATER_EQUAL_CODE, 'd'})},
        {"(*x*) @{y@}", Bytes({9, 'x', 10, 9, 'y', 10})},
        {"@\"7FF", Bytes({scan::HEX_PREFIX_CODE, '7', 'F', 'F'})},
        {"@\"1e5", Bytes({scan::HEX_PREFIX_CODE, '1', 'E', '5'})},
        {"@'17", Bytes({scan::OCTAL_PREFIX_CODE, '1', '7'})},
        {"a // comment", chars("a")},
        {"a { b { c } d } e", chars("ae")},
        {"a { \\} } e", chars("ae")},
        {"a @t text @> b @^ index @> c", chars("abc")},
        {"a @> b @x c @! d", chars("abcd")},
        {"a @&b @$ @\\ @@",
         Bytes({'a', GLUE, 'b', scan::CHECK_SUM_CODE, scan::LINE_BREAK_CODE, '@'})},
    };
    for (const Case& c : cases) {
        run(std::string("@ @d mm==") + c.body);
        EXPECT_EQ(macro_body("mm"), c.bytes) << c.body;
    }
}

TEST(StoredTexts, ReferToNamesByTheirEntries) {
    run("@ @d mm==ab+\"xy\" 5e3\n@d pp(#)==#+ab");
    // A double-quoted string is entered in the name table with its opening quote only, hence the
    // lookup of "xy with a single quote. The e3 touching the 5 is long enough to be a name, so 5e3
    // becomes a digit, the glue code and a reference.
    EXPECT_EQ(macro_body("mm"), ref(find_name("ab")) + chars("+") + ref(find_name("\"xy")) +
                                    Bytes({'5', GLUE}) + ref(find_name("e3")));
    // The # of a parametric macro becomes one parameter code, whereas in a simple macro it stays a
    // plain character, as the "#+1" case above shows.
    EXPECT_EQ(macro_body("pp"), Bytes({scan::PARAM_MARK, '+'}) + ref(find_name("ab")));
    // Zero marks a text that belongs to no module chain. Module texts carry a link to their
    // successor instead, or MAX_TEXTS at the end of the chain.
    EXPECT_EQ(memory::TEXT_LINK[memory::EQUIV[find_name("pp")]], 0);
}

TEST(StoredTexts, CarryTwoByteReferencesHighByteFirst) {
    std::string names;
    // Every twentieth name ends its line, which keeps the lines at 140 characters. The names are
    // distinct and are entered in order from 1, so these 299 leave entry 300 for whatever comes
    // next.
    for (int k = 1; k <= 299; ++k) names += "aa" + std::to_string(1000 + k) + (k % 20 ? " " : "\n");

    run("@ @p " + names + " aa1300");
    ASSERT_EQ(find_name("aa1300"), 300);
    Bytes text = program_text();
    // Entry 300 is 1 * 256 + 44. The high byte is raised by 128 for a name, giving 129, 44.
    EXPECT_EQ(Bytes(text.end() - 2, text.end()), Bytes({129, 44}));

    run("@ @p " + names + " @<Mod@>");
    ASSERT_EQ(find_name("Mod"), 300);
    text = program_text();
    // The same entry number 300 gets 168 added to its high byte when it names a module, giving
    // 169, 44. The ranges of the high byte thus tell a reader which kind of reference follows.
    EXPECT_EQ(Bytes(text.end() - 2, text.end()), Bytes({169, 44}));

    run("@ a\n@ b\n@ c\n@ d\n@ @p x");
    // Module markers add 208 to the high byte. Four modules of commentary come first, so the
    // Pascal part belongs to module 5 and starts with 208, 5.
    EXPECT_EQ(program_text(), Bytes({208, 5, 'x'}));
}

TEST(StoredTexts, ReadBackTokenByToken) {
    run("@ @p ab@<Mod@>'я';\n@ @<Mod@>=x");
    using scan::TokenKind;
    // Holds just the properties to be compared; the defaulted equality lets the two vectors be
    // compared as a whole.
    struct Token {
        TokenKind kind;
        int value, length;
        bool operator==(const Token&) const = default;
    };
    std::vector<Token> read;
    TEXT_POINTER t = memory::TEXT_LINK[0];
    // Each step advances by the length the token itself reports. A wrong length would put the next
    // read in the middle of a two-byte token and spoil the rest of the list, so the final
    // comparison checks lengths as well as kinds. The seven tokens here take 2+2+2+1+2+1+1 = 11
    // bytes.
    for (int k = scan::text_start(t); k < scan::text_end(t);) {
        scan::StoredToken token = scan::token_at(t, k);
        read.push_back({token.kind, token.value, token.length});
        k += token.length;
    }
    std::vector<Token> expected = {
        {TokenKind::MODULE_MARKER, 1, 2},
        {TokenKind::NAME, find_name("ab"), 2},
        {TokenKind::MODULE, find_name("Mod"), 2},
        {TokenKind::CODE, '\'', 1},
        {TokenKind::LITERAL_CHAR, 239, 2},
        {TokenKind::CODE, '\'', 1},
        {TokenKind::CODE, ';', 1},
    };
    EXPECT_TRUE(read == expected);
}

TEST(StoredTexts, KeepBlanksAndSemicolonsOfAssembler) {
    // Runs of blanks shrink to one kept blank, the line end counts as a blank, and the semicolon
    // is prefixed. The comma and the digit stay plain, and an "@a" part carries no module marker.
    run("@ @a\nmov  ax, 5 ;");
    EXPECT_EQ(program_text(), Bytes({scan::LINE_BREAK_CODE}) + ref(find_name("mov")) +
                                  Bytes({LITERAL, ' '}) + ref(find_name("ax")) +
                                  Bytes({',', LITERAL, ' ', '5', LITERAL, ';', LITERAL, ' '}));

    // The words asm and end switch the mode in whatever case they are written. The blank after eNd
    // is already dropped, which shows that the mode ends with that word and not with the next
    // token.
    run("@ @p Asm mov  ax; eNd x");
    EXPECT_EQ(program_text(), Bytes({208, 1}) + ref(find_name("Asm")) + Bytes({LITERAL, ' '}) +
                                  ref(find_name("mov")) + Bytes({LITERAL, ' '}) +
                                  ref(find_name("ax")) + Bytes({LITERAL, ';', LITERAL, ' '}) +
                                  ref(find_name("eNd")) + chars("x"));
    EXPECT_FALSE(scan::ASM_MODE);

    // "@e" in a Pascal part is dropped, but turns asm mode on for the rest of it.
    run("@ @p a @e b ;");
    EXPECT_EQ(program_text(),
              Bytes({208, 1, 'a', LITERAL, ' ', 'b', LITERAL, ' ', LITERAL, ';', LITERAL, ' '}));
}

// ---------------------------------------------------------------- numeric definitions

TEST(NumericDefinitions, GiveTheSumOfTheirTerms) {
    // Terms are added up, and blanks between digits do not separate them: "1 2" is 12. An octal
    // constant stops at the first digit it cannot hold, so @'78 is 7 + 8 = 15. A two-letter string
    // gives its pool number, here 256, but a one-letter string gives the character code 97.
    // 4294967297 is 2^32 + 1 and leaves 1. Sums beyond 32767 in either direction, and terms
    // without a numeric value, give 0.
    run("@ @d n1=100 @d n2=n1-1 @d n3=-n1 @d n4=- -5\n"
        "@d n5=@'777 @d n6=@\"FF @d n7=1 2 @d n8=12 + 3;\n"
        "@d n9=@'78 @d na=32767 @d nb=32768 @d nc=-32768\n"
        "@d nd=yz @d ne=y @d nf=5 @t note @> +1 @d ng=\"ab\" @d nh=\"a\"\n"
        "@d ni=4294967297 @d nj=@\"1E @d nk=-@\"10 @d nl=я @d nm=К\n"
        "@d nn=2147483647+1-1 @d no=ab\n"
        "@p yz");
    struct Case {
        const char* name;
        int value;
    } cases[] = {
        {"n1", 100}, {"n2", 99},  {"n3", -100}, {"n4", 5},     {"n5", 511}, {"n6", 255},
        {"n7", 12},  {"n8", 15},  {"n9", 15},   {"na", 32767}, {"nb", 0},   {"nc", 0},
        {"nd", 0},   {"ne", 0},   {"nf", 6},    {"ng", 256},   {"nh", 97},  {"ni", 1},
        {"nj", 30},  {"nk", -16}, {"nl", 0},    {"nm", 0},     {"nn", 0},   {"no", 0},
    };
    for (const Case& c : cases) {
        NAME_POINTER p = find_name(c.name);
        EXPECT_EQ(memory::ILK[p], memory::NUMERIC_ILK) << c.name;
        // Values are stored with 32768 added, which leaves room for negative ones: -16 is kept as
        // 32752. A refused definition still makes the name numeric, with the stored 32768 standing
        // for zero.
        EXPECT_EQ(memory::EQUIV[p] - 32768, c.value) << c.name;
    }
}

TEST(Definitions, EndedByAModuleNameLeaveItForThePascalPart) {
    // A module name may follow the definitions directly. It ends the definition but must not be
    // used up by it, or the Pascal part would lose its name. The three modules try this after a
    // good number, a refused one and a simple macro.
    run("@ @d no=5 @<Name@>=x\n@ @d np=zz @<Other@>=y\n@ @d mm==a @<Third@>=z");
    EXPECT_EQ(memory::EQUIV[find_name("no")], 32768 + 5);
    EXPECT_EQ(memory::EQUIV[find_name("np")], 32768);
    EXPECT_EQ(text_bytes(memory::EQUIV[find_name("Name")]), Bytes({208, 1, 'x'}));
    EXPECT_EQ(text_bytes(memory::EQUIV[find_name("Other")]), Bytes({208, 2, 'y'}));
    EXPECT_EQ(macro_body("mm"), chars("a"));
    EXPECT_EQ(text_bytes(memory::EQUIV[find_name("Third")]), Bytes({208, 3, 'z'}));
}

// ---------------------------------------------------------------- modules

TEST(Modules, ChainTheirPascalPartsInSourceOrder) {
    // "=", "+=" and "+==" all append to the same chain, and the abbreviation "Pr..." finds the
    // full name. The form with "@(" continues the chain too, but its text is read as assembler.
    run("@ @<Print@>= a1\n"
        "@ @p b1\n"
        "@ @<Print@>= a2\n"
        "@ @<Print@>+= a3\n"
        "@ @<Pr...@>+== a4\n"
        "@ @(Print@>=\nmov\n"
        "@* @p b2\n");
    std::vector<int> print_markers, program_markers;
    for (TEXT_POINTER t : chain(memory::EQUIV[find_name("Print")]))
        print_markers.push_back(marker_of(t));
    for (TEXT_POINTER t : chain(memory::TEXT_LINK[0])) program_markers.push_back(marker_of(t));
    // The 0 is the assembler part of module 6, which has no marker. The unnamed parts of modules 2
    // and 7 form their own chain although named ones lie between them.
    EXPECT_EQ(print_markers, std::vector<int>({1, 3, 4, 5, 0}));
    EXPECT_EQ(program_markers, std::vector<int>({2, 7}));
    EXPECT_EQ(memory::LAST_UNNAMED, chain(memory::TEXT_LINK[0]).back());
    // MAX_TEXTS is the end mark of a module chain. LAST_UNNAMED has to stay on the last link,
    // since that is where another unnamed part would be attached.
    EXPECT_EQ(memory::TEXT_LINK[memory::LAST_UNNAMED], memory::MAX_TEXTS);
    // The assembler part has no marker: the line end after "=" is a kept blank, and
    // the line that starts the next module is read with the line-break prefix.
    EXPECT_EQ(text_bytes(chain(memory::EQUIV[find_name("Print")]).back()),
              Bytes({LITERAL, ' ', scan::LINE_BREAK_CODE}) + ref(find_name("mov")) +
                  Bytes({LITERAL, ' ', scan::LINE_BREAK_CODE}));
}

TEST(Modules, WithoutAnUnnamedPartWarnThatThereIsNothingToWrite) {
    support::TempDir dir;
    auto r = support::run_source(dir, "Opening text.\n"
                                      "@ Commentary only.\n"
                                      "@ @d nn=5 @d mm==x @f ff==gg\n"
                                      "@ @<Named@>= y\n"
                                      "@ @<Named@>+= z\n");
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_WARNING);
    std::string console = r.console_utf8();
    std::string ending = "\n\n! Не указаны данные для вывода.\n(Вы видите предупреждение выше?)\n";
    // Stops the test if the console text is too short; otherwise the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(console.size(), ending.size());
    EXPECT_EQ(console.substr(console.size() - ending.size()), ending) << console;
    EXPECT_EQ(dir.read("prog.pas"), "");
    // The opening text before the first "@ " is not counted as a module.
    EXPECT_EQ(scan::MODULE_COUNT, 4);
    EXPECT_EQ(find_name("ff"), 0); // "@f" definitions are skipped
}

TEST(Modules, ReportStarredModulesAsTheyStart) {
    auto r = run("@* a\n@* b\n@ c\n@* @p x");
    // Module 3 has no star, so its number is left out of the progress line.
    EXPECT_NE(r.console_utf8().find("\n*1*2*4\nЗапись выходного файла"), std::string::npos)
        << r.console_utf8();
}

TEST(Modules, NumberedFrom12288OnGetNoMarker) {
    std::string skipped;
    // Makes 12286 empty modules, so the one appended next is number 12287.
    for (int k = 1; k < 12287; ++k) skipped += "@\n";
    run(skipped + "@ @p x");
    EXPECT_EQ(scan::MODULE_COUNT, 12287);
    // The marker is 208 * 256 + 12287 = 65535, the largest value two bytes can hold. Module 12288
    // would need a third byte, so its text starts directly with x.
    EXPECT_EQ(program_text(), Bytes({255, 255, 'x'}));
    run(skipped + "@\n@ @p x");
    EXPECT_EQ(scan::MODULE_COUNT, 12288);
    EXPECT_EQ(program_text(), Bytes({'x'}));
}

// ---------------------------------------------------------------- reports

struct Report {
    // The input, the expected message and its place: line number, the part of the line already
    // read and the part still to come. Where the end of the input is what gets reported, the line
    // is one past the last and both parts are empty.
    std::string source;
    const char* message;
    int line;
    std::string scanned, rest;
};

void expect_report(const Report& c) {
    // The report is looked for anywhere on the console, so a source may cause further messages.
    // The exit code separates errors from mere warnings.
    auto r = run(c.source);
    std::string console = r.console_utf8();
    EXPECT_NE(console.find(located(c.message, c.line, c.scanned, c.rest)), std::string::npos)
        << c.source << "\n---\n"
        << console;
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_ERROR) << c.source;
}

TEST(Reports, ShowWhereTheScannerStands) {
    // The split of the line shows how far the scanner had read when it complained. An oversized
    // number is reported after "@p" because the sum is judged only once the next code has ended
    // it. A verbatim string is reported before the offending @, a quoted one after it. Messages
    // about dropped codes repeat the letter as typed, F or f. A missing = is placed at the end of
    // its own line, even when another module follows.
    const Report cases[] = {
        {"@ @p a}b", "! Лишняя }", 1, "@ @p a}", "b"},
        {"@ @p {abc", "! Входной файл закончился посреди комментария", 2, "", ""},
        {"@ @p {a{b}c", "! Входной файл закончился посреди комментария", 2, "", ""},
        {"@ @p {abc @ x", "! Раздел закончился в середине комментария", 1, "@ @p {abc @", " x"},
        {"@ @p {abc @*x", "! Раздел закончился в середине комментария", 1, "@ @p {abc @", "*x"},
        {"@ @p {abc @Z x", "! Раздел закончился в середине комментария", 1, "@ @p {abc @", "Z x"},
        {"@ @p \"a@b\"", "! Знак @ должен удваиваться", 1, "@ @p \"a@", "b\""},
        {"@ @p \"abc", "! Строковая константа не закончилась", 1, "@ @p \"abc", ""},
        {"@ @p @t a @d b", "! В управляющем тексте использовать @ нельзя", 1, "@ @p @t a @d", " b"},
        {"@ @p @t abc", "! В управляющем тексте использовать @ нельзя", 2, "", ""},
        {"@ @p @<abc", "! Входной файл закончился на имени кусочка", 2, "", ""},
        {"@ @p @<abc@ x", "! Имя кусочка не закончилось", 1, "@ @p @<abc", "@ x"},
        {"@ @d nn=5; @p x", "! Точка с запятой излишня в числовом определении", 1, "@ @d nn=5;",
         " @p x"},
        {"@ @d nn=xy @p x", "! Негодное числовое определение будет отброшено", 1, "@ @d nn=xy",
         " @p x"},
        {"@ @d nn=К @p x", "! Негодное числовое определение будет отброшено", 1, "@ @d nn=К",
         " @p x"},
        {"@ @d nn=32768 @p x", "! Значение слишком велико: 32768", 1, "@ @d nn=32768 @p", " x"},
        {"@ @d nn=-32768 @p x", "! Значение слишком велико: -32768", 1, "@ @d nn=-32768 @p", " x"},
        {"@ @p a)b", "! Лишняя )", 1, "@ @p a)", "b"},
        {"@ @p (a @ x", "! Пропущена )", 1, "@ @p (a @ ", "x"},
        {"@ @p ((a @ x", "! Пропущены 2 скобок )", 1, "@ @p ((a @ ", "x"},
        {"@ @p a @d b", "! @d отбрасывается в текстах Pascal", 1, "@ @p a @d", " b"},
        {"@ @p a @F b", "! @F отбрасывается в текстах Pascal", 1, "@ @p a @F", " b"},
        {"@ @p a @p b", "! @p отбрасывается в текстах Pascal", 1, "@ @p a @p", " b"},
        {"@ @p a @A b", "! @A отбрасывается в текстах Pascal", 1, "@ @p a @A", " b"},
        {"@ @p a @e b", "! @e отбрасывается в текстах Pascal", 1, "@ @p a @e", " b"},
        {"@ @p 'a@b'", "! Вам следует удваивать знаки @ в строках", 1, "@ @p 'a@", "b'"},
        {"@ @p 'abc", "! Строка не закончилась", 1, "@ @p 'abc", ""},
        {"@ @p @=abc", "! Дословная строка не закончилась", 1, "@ @p @=abc", ""},
        {"@ @p @=a@db@> c", "! Следует удваивать знаки @ в дословных строках", 1, "@ @p @=a",
         "@db@> c"},
        {"@ @d a == 1 @p x",
         "! Определение отброшено, должно начинаться с идентификатора длиной > 1", 1, "@ @d a",
         " == 1 @p x"},
        {"@ @d В==1 @p x", "! Определение отброшено, должно начинаться с идентификатора длиной > 1",
         1, "@ @d В", "==1 @p x"},
        {"@ @d \"ab\"==1 @p x",
         "! Определение отброшено, должно начинаться с идентификатора длиной > 1", 1, "@ @d \"ab\"",
         "==1 @p x"},
        {"@ @d ab(#) = #+1 @p x", "! Используйте == для макросов", 1, "@ @d ab(#) =", " #+1 @p x"},
        {"@ @d ab := 1 @p x", "! Определение отброшено, т. к. плохо началось", 1,
         "@ @d ab :=", " 1 @p x"},
        {"@ @d ab(x)==1 @p x", "! Определение отброшено, т. к. плохо началось", 1, "@ @d ab(x",
         ")==1 @p x"},
        {"@ @d ab(#)+ @p x", "! Определение отброшено, т. к. плохо началось", 1, "@ @d ab(#)+",
         " @p x"},
        {"@ @<ab@> x", "! Текст Pascal отброшен, т. к. знак = опущен", 1, "@ @<ab@> x", ""},
        {"@ see @<ab@> below\n@ @p x", "! Текст Pascal отброшен, т. к. знак = опущен", 1,
         "@ see @<ab@> below", ""},
    };
    for (const Report& c : cases) expect_report(c);
}

TEST(Reports, OfAsmLeftOpenAreWarningsWithTheLineNumber) {
    auto r = run("@e\n@ @p x");
    EXPECT_NE(
        r.console_utf8().find("\n! В предыдущем разделе нет end, закрывающего asm. Строка: 2\n"),
        std::string::npos)
        << r.console_utf8();
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_WARNING);
    EXPECT_EQ(program_text(), Bytes({208, 1, 'x'}));

    // The name asm turns the mode on even where a definition expects a name. Blanks then count as
    // tokens, so the definition is refused at the blank, before ":=", whereas "ab :=" in the table
    // above is refused after it.
    r = run("@ @d asm := 1 @p y");
    std::string console = r.console_utf8();
    EXPECT_NE(console.find(located("! Определение отброшено, т. к. плохо началось", 1, "@ @d asm ",
                                   ":= 1 @p y") +
                           "\n! В определении нет end, закрывающего asm. Строка: 1\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(program_text(), Bytes({208, 1, 'y'}));
}

TEST(Reports, OfLongModuleNamesAreWarningsFrom398Characters) {
    std::string a(140, 'a'), b(140, 'b');
    // Each line end inside the name counts as one blank, so the length is 140 + 1 + 140 + 1 +
    // tail. With 115 that is 397 and passes silently; with 116 it is 398 and draws the warning,
    // though the name is still stored whole.
    for (int tail : {115, 116}) { // names of 397 and 398 characters
        auto r = run("@ @p @<" + a + "\n" + b + "\n" +
                     std::string(static_cast<std::size_t>(tail), 'c') + "@>");
        bool warned = r.console_utf8().find("\n! Имя кусочка слишком длинное: " + a.substr(0, 25) +
                                            "...\n") != std::string::npos;
        EXPECT_EQ(warned, tail == 116) << r.console_utf8();
        EXPECT_EQ(memory::name_bytes(memory::ILK[0]).size(), 282 + tail);
    }
    // Longer names keep their first 399 characters, the last one overwritten.
    run("@ @p @<" + a + "\n" + b + "\n" + std::string(140, 'c') + "d@>");
    // The name has 423 characters. After 282 for the first two lines, 117 places remain up to 399,
    // and the last of them is overwritten by each further character. It ends up holding the final
    // d after 116 c's.
    EXPECT_EQ(name_of(memory::ILK[0]), a + " " + b + " " + std::string(116, 'c') + "d");
}

// ---------------------------------------------------------------- mended faults

TEST(MendedFaults, DefinitionNameOnAnotherLineThanItsSign) {
    auto r = run("@ @d abc\n== xy\n@d def\n= 5\n@d ghi\n(#)==#+1\n@d jkl(#)\n== #\n@p abc");
    EXPECT_TRUE(no_errors(r)) << r.console_utf8();
    EXPECT_EQ(memory::ILK[find_name("abc")], memory::SIMPLE_MACRO_ILK);
    EXPECT_EQ(macro_body("abc"), ref(find_name("xy")));
    EXPECT_EQ(memory::EQUIV[find_name("def")], 32768 + 5);
    EXPECT_EQ(memory::ILK[find_name("ghi")], memory::PARAM_MACRO_ILK);
    EXPECT_EQ(macro_body("ghi"), Bytes({scan::PARAM_MARK, '+', '1'}));
    EXPECT_EQ(macro_body("jkl"), Bytes({scan::PARAM_MARK}));
    // Entry numbers start at 1, so five names leave 6 as the next free one.
    EXPECT_EQ(memory::NAME_PTR, 6); // abc, xy, def, ghi, jkl: nothing else entered
}

TEST(MendedFaults, ModuleNameOverAnEmptyLineInAsm) {
    // An empty line and a line of blanks must both shrink to a single blank inside the name, even
    // in assembler text where blanks and line starts are otherwise kept. The module added below
    // spells the name on one line and has to reach the same entry.
    for (std::string source :
         {"@ @a\n@<ab\n\ncd@>", "@ @a\n@<ab\n   \ncd@>", "@ @p asm @<ab\n\ncd@> end"}) {
        auto r = run(source + "\n@ @<ab cd@>=x");
        EXPECT_TRUE(no_errors(r)) << source << r.console_utf8();
        NAME_POINTER root = memory::ILK[0];
        EXPECT_EQ(name_of(root), "ab cd") << source;
        // Zero in both links means that the root of the module name tree has no children; a second
        // spelling would have hung below it.
        EXPECT_EQ(memory::LINK[root] + memory::ILK[root], 0) << source; // the only module name
    }
}

TEST(MendedFaults, DoubleQuotedStringAfterADefinitionIsRefused) {
    support::TempDir dir;
    auto r = support::run_source(dir, "@ @d \"ab\"==1\n@ @p x := \"ab\";");
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_ERROR);
    NAME_POINTER ab = find_name("\"ab");
    EXPECT_EQ(memory::ILK[ab], memory::NUMERIC_ILK);
    // The string was entered as soon as it was read, before the definition was refused, and it
    // keeps its pool number 256 instead of the value 1. The later use in the program refers to
    // this same entry.
    EXPECT_EQ(memory::EQUIV[ab], 32768 + 256);
    EXPECT_EQ(program_text(), Bytes({208, 2, 'x', scan::ASSIGN_CODE}) + ref(ab) + chars(";"));
    // The string is written once, preceded by its length in two digits.
    EXPECT_EQ(dir.read("prog.pool"), "02ab\r\n*002513572\r\n");
}

// ---------------------------------------------------------------- readings

TEST(Readings, ACodeFoundBySkippingIsNeverALiteralCharacter) {
    // After a refused definition the scanner skips ahead to the next control code. The letters я
    // and К lie in its way and must be passed over as characters, so that the skip ends at "@p"
    // and the program text is found.
    for (const char* source : {"@ @d nn=я @p x", "@ @d К==1 @p x", "@ @d ab К @p x"}) {
        run(source);
        EXPECT_EQ(program_text(), Bytes({208, 1, 'x'})) << source;
    }
}

TEST(Readings, AMissingEqualsSignDoesNotSwallowTheNextModule) {
    for (const char* source : {"@ @<ab@>\n@ @p y", "@ @<ab@> x\n@ @p y", "@ @<ab@>К\n@ @p y"}) {
        auto r = run(source);
        EXPECT_EQ(scan::MODULE_COUNT, 2) << source;
        // Marker 2 shows that the module sign after the faulty module was still seen. The name ab
        // is entered but has no text attached, so its equivalent stays 0.
        EXPECT_EQ(program_text(), Bytes({208, 2, 'y'})) << source;
        EXPECT_EQ(memory::EQUIV[find_name("ab")], 0) << source;
    }
}

TEST(Readings, CountersDoNotWrapAt256) {
    // Two lines of 128 give 256, which a one-byte counter would hold as 0; the missing parentheses
    // would then go unnoticed.
    std::string opens(128, '('), braces_in(128, '{'), braces_out(128, '}');
    auto r = run("@ @d mm==" + opens + "\n" + opens + "\n@p x");
    EXPECT_NE(r.console_utf8().find("\n! Пропущены 256 скобок )."), std::string::npos);
    Bytes body = macro_body("mm");
    EXPECT_EQ(body, Bytes(256, '(') + Bytes(256, ')'));

    // With the outer brace 257 levels are open. A one-byte depth would have come round, the first
    // closing brace would end the comment, and the rest would be reported as extra.
    r = run("@ @p {" + braces_in + "\n" + braces_in + "\n" + braces_out + "\n" + braces_out +
            "\n} x");
    EXPECT_TRUE(no_errors(r)) << r.console_utf8().substr(0, 500);
    EXPECT_EQ(program_text(), Bytes({208, 1, 'x'}));
}

} // namespace
