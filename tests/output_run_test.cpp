// Phase two end to end: small ZAQ sources are run in-process and the Pascal
// file, the console and the exit code are compared. Sources and expectations are
// written in UTF-8; the source is written out in CP866 and the Pascal file is
// read back through the same code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "memory/memory.h"
#include "platform/platform.h"
#include "rvorpex.h"
#include "scan/codes.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// What one in-process run leaves behind. The exit code starts at -1, a value none of the tests
// expects, so an Outcome that was never filled in cannot pass for a finished run.
struct Outcome {
    int exit_code = -1;
    std::string console; // UTF-8
    std::string pascal;  // UTF-8, each CR LF shown as "\n"
};

// Drops a CR only when an LF follows it, so a stray CR stays in the text. An LF without a CR
// before it is marked, so a wrong line end shows up in the comparison: "a\r\nb\nc" becomes
// "a\nb<LF>\nc".
std::string from_crlf(const std::string& bytes) {
    std::string out;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') continue;
        if (bytes[k] == '\n' && (k == 0 || bytes[k - 1] != '\r')) out += "<LF>";
        out += bytes[k];
    }
    return out;
}

// Runs one source in its own temporary directory. The Pascal file is read while `dir` still
// exists, and the returned strings no longer depend on it. A run that ends in a fatal error passes
// through here as well; its Pascal text is then expected to be empty.
Outcome run_zaq(const std::string& source) {
    support::TempDir dir;
    auto r = support::run_source(dir, source);
    return {r.exit_code, r.console_utf8(), from_crlf(support::utf8(dir.read("prog.pas")))};
}

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// ---------------------------------------------------------------- clean translations

struct Clean {
    // Describes the row in failure output only. The test name is made from the row index instead,
    // because GoogleTest accepts just letters, digits and underscores there.
    const char* what;
    std::string source;
    std::string pascal;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Clean. Without it a failing row would be printed as raw bytes.
void PrintTo(const Clean& c, std::ostream* os) { *os << c.what; }

// Fixture for sources that translate without any message. Each suite instantiated below groups
// rows on one topic and runs them through the same test body.
class Translation : public ::testing::TestWithParam<Clean> {};

TEST_P(Translation, WritesThePascalText) {
    auto r = run_zaq(GetParam().source);
    EXPECT_EQ(r.pascal, GetParam().pascal);
    // Zero also means that nothing was reported, since the rows that draw a message expect 2. The
    // console text is added on failure to show what was reported.
    EXPECT_EQ(r.exit_code, 0) << r.console;
}

// Constants are added up where the sum keeps its meaning: octal 777 is 511 and hexadecimal FF is
// 255, so 511+255+1 gives 767, and nn-1+mm is 5-1-5, or -1. In `n mod 10+1` folding to 11 would
// change the result, as would 5 in `2+3 div n`. The digits after $, % and & are in another base,
// so `$10+16` must not be added as decimal numbers.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Translation,
    ::testing::Values(Clean{"octal and hex fold with their neighbours", "@ @p a:=@'777+@\"FF+1;",
                            "{1:}a:=767;{:1}\n"},
                      Clean{"fractions and exponents", "@ @p e:=1.5E-3+2.5e3+.25+5.;",
                            "{1:}e:=1.5E-3+2.5e3+.25+5.;{:1}\n"},
                      Clean{"an exponent letter that arrives as a token",
                            "@ @d ee==5\n@p x:=ee E 3;y:=ee e-3;", "{1:}x:=5E3;y:=5E-3;{:1}\n"},
                      Clean{"a join between a number and a letter", "@ @p i:=10h;j:=5@&x;",
                            "{1:}i:=10h;j:=5x;{:1}\n"},
                      Clean{"numeric macros fold, the negative one in parentheses after a star",
                            "@ @d nn=5\n@d mm=-5\n@p x:=nn-1+mm;y:=x*mm;",
                            "{1:}x:=-1;y:=x*(-5);{:1}\n"},
                      Clean{"lower-case operators keep their constant apart",
                            "@ @p x:=n mod 10+1;y:=2+3 div n;z:=n shl 2+1;",
                            "{1:}x:=n mod 10+1;y:=2+3 div n;z:=n shl 2+1;{:1}\n"},
                      Clean{"capital operators behave the same", "@ @p x:=n MOD 10+1;y:=2+3 DIV n;",
                            "{1:}x:=n MOD 10+1;y:=2+3 DIV n;{:1}\n"},
                      Clean{"a signed exponent stays with its real constant",
                            "@ @p x:=1.5E-3 + 1; y:=2.5e+3 - 1; z:=1e-3+1;",
                            "{1:}x:=1.5E-3+1;y:=2.5e+3-1;z:=1e-3+1;{:1}\n"},
                      Clean{"hexadecimal, binary and octal constants of Pascal keep their digits",
                            "@ @p i:=$10 + 16; j:=$100 - 1; a:=%10 + 10; b:=&17 + 1;",
                            "{1:}i:=$10+16;j:=$100-1;a:=%10+10;b:=&17+1;{:1}\n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// Braces inside an open comment turn into brackets, even those in a quoted string, because a
// closing brace there would end the Pascal comment early; outside a comment '{}' is left alone.
// Two forced breaks in a row give one line end, not an empty line. An integer is held back in case
// a further term follows, so the last row checks that the end of the program releases it.
INSTANTIATE_TEST_SUITE_P(
    Text, Translation,
    ::testing::Values(
        Clean{"ranges, doubled quotes and character codes", "@ @p f:=x[1..9];g:='it''s';h:=#13#10;",
              "{1:}f:=x[1..9];g:='it''s';h:=#13#10;{:1}\n"},
        Clean{"a literal string keeps its blanks and semicolons", "@ @p j:=@=verbatim  text; ok@>;",
              "{1:}j:=verbatim  text; ok;{:1}\n"},
        Clean{"Cyrillic in a quoted string keeps its bytes", "@ @p k:='Привет, мир';",
              "{1:}k:='Привет, мир';{:1}\n"},
        Clean{"comments nest with brackets inside", "@ @p a@{b@{c@}d@}e;", "{1:}a{b[c]d}e;{:1}\n"},
        Clean{"a brace of a string inside a comment is written as a bracket",
              "@ @p c:='{}';@{ writeln('}'); @{ s:='x}' @} @}",
              "{1:}c:='{}';{writeln(']');[s:='x]']}{:1}\n"},
        Clean{"a forced break writes what precedes it and keeps the semicolon point",
              "@ @p a:=1;b:=2@\\c:=3;@\\@\\d", "{1:}a:=1;\nb:=2\nc:=3;\nd{:1}\n"},
        Clean{"a forced break right before the closing number", "@ @p x:=5;@\\",
              "{1:}x:=5;\n{:1}\n"},
        Clean{"an empty program text gives one empty line", "@ @a", "\n"},
        Clean{"an integer held at the very end is written", "@ @a x:=5", "x:=5\n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The cut to 24 characters applies after transliteration. Thirteen letters ч would give 26
// characters and keep twelve pairs "ch"; after 23 letters a only the "c" of the last pair still
// fits. That row also breaks its line, since 60 characters are used and the third assignment would
// pass 72.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, Translation,
    ::testing::Values(
        Clean{"letters keep their case; Cyrillic is transliterated",
              "@ @p Count:=i;ёлка:=Щука+объём*Жук;x1Я:=1;",
              "{1:}Count:=i;jolka:=Xuka+ob_jom*Quk;x1JA:=1;{:1}\n"},
        Clean{"one-letter Cyrillic identifiers are words", "@ @p if я then Ч:=х;",
              "{1:}if ja then CH:=h;{:1}\n"},
        Clean{"\"_\" alone is a word", "@ @p var _:integer;for _:=1 to 3 do f(_);x:=_ div a _ _x;",
              "{1:}var _:integer;for _:=1 to 3 do f(_);x:=_ div a _ _x;{:1}\n"},
        Clean{
            "identifiers are cut to 24 characters",
            "@ @p abcdefghijklmnopqrstuvwxyzabcd:=1;ччччччччччччч:=2;aaaaaaaaaaaaaaaaaaaaaaaч:=3;",
            "{1:}abcdefghijklmnopqrstuvwx:=1;chchchchchchchchchchchch:=2;\n"
            "aaaaaaaaaaaaaaaaaaaaaaac:=3;{:1}\n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// A named text is framed by the number of the module that defines it, not of the one using it, and
// each further piece of the chain carries its own number. The piece from an assembler module has
// no frame. In assembler text line ends survive, while a run of blanks shrinks to one and the
// blank before a semicolon goes. Text after @a joins the program without a number and, in the last
// row, follows the assembler layout too.
INSTANTIATE_TEST_SUITE_P(
    Modules, Translation,
    ::testing::Values(
        Clean{"numbered texts are framed, with brackets inside a comment; a chain that goes on "
              "in an assembler text does not repeat the number",
              "@ @p @<Part@>;@{ @<Part@> @}\n@ @<Part@>=x\n@ @(Part@>=mov ax,1\n@ @<Part@>=z",
              "{1:}{2:}x{:2}mov ax,1\n{4:}z{:4};\n{[2:]x[:2]mov ax,1\n[4:]z[:4]}{:1}\n"},
        Clean{"module numbers of two digits",
              "@ @p @<Twelve@>\n" + repeat("@ \n", 10) + "@ @<Twelve@>=y", "{1:}{12:}y{:12}{:1}\n"},
        Clean{"an assembler module keeps blanks, semicolons and lines",
              "@ @p begin @<Code@> end.\n@ @(Code@>=\nasm\n  mov  ax, 5 ;   add ax,bx\nend;\n"
              "@ @a\n{ comment }x  :=  1 ; y",
              "{1:}begin \nasm \n mov ax, 5; add ax,bx \nend; \nend.{:1} \nx := 1; y \n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// An argument ends at its matching parenthesis, and parentheses in ordinary quoted strings do not
// count. One that comes from a literal string does count, so it can open a level or a quotation
// that never closes; the argument then takes the rest of its text but not the closing module
// number. The last row makes 150 times 20, or 3000, calls: 34 results follow "{1:}", then come 82
// full lines of 36 two-character results, which is 72 characters each, and 14 remain.
INSTANTIATE_TEST_SUITE_P(
    Macros, Translation,
    ::testing::Values(
        Clean{"an argument with nested parentheses and a quoted parenthesis",
              "@ @d sq(#)==((#)*(#))\n@p d:=sq(q(')',(1)));",
              "{1:}d:=((q(')',(1)))*(q(')',(1))));{:1}\n"},
        Clean{"a parameter passed into another macro",
              "@ @d ff(#)==gg(#+1)\n@d gg(#)==[#]\n@d hh(#)==ff(#)*ff(#)\n@p a:=ff((b));c:=hh(x);",
              "{1:}a:=[(b)+1];c:=[x+1]*[x+1];{:1}\n"},
        Clean{"a macro ending in a macro name takes the argument from the text that follows",
              "@ @d say(#)==w(#)\n@d shout==say\n@p shout('hi');", "{1:}w('hi');{:1}\n"},
        Clean{"a one-letter Cyrillic identifier right before the closing parenthesis",
              "@ @d aa(#)==[#]\n@p aa(я);aa(Ч)", "{1:}[ja];[CH]{:1}\n"},
        Clean{"an argument that does not close ends with the text that holds it",
              "@ @d aa(#)==[#]\n@p aa(@=(@>)+1;yy\n@ @p zz aa(@='@>) xx;(qq) 5\n@ @p end",
              "{1:}[()+1;yy]{:1}{2:}zz[')xx;(qq)5]{:2}{3:}end{:3}\n"},
        // Inside a quoted string of an argument a byte 1 is no literal-character prefix:
        // here it is the second byte of the reference to xy, name entry 1.
        Clean{"a quoted string in an argument holds a name reference",
              "@ @p xy;\n@ @d ab(#)==[#]\n@p ab(@='@>)xy", "{1:}xy;{:1}{2:}[')xy]{:2}\n"},
        Clean{"a quoted string in an argument holds a module reference",
              "@ @<M@>=z;\n@ @d ab(#)==[#]\n@p ab(@='@>)@<M@>", "{2:}['){1:}z;{:1}]{:2}\n"},
        Clean{"arguments are released: thousands of calls fit the tables",
              "@ @d aa(#)==#\n@p " + repeat(repeat("aa(x);", 20) + "\n", 150),
              "{1:}" + repeat("x;", 34) + "\n" + repeat(repeat("x;", 36) + "\n", 82) +
                  repeat("x;", 14) + "{:1}\n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// ---------------------------------------------------------------- messages

struct Reported {
    // As in Clean, this text only labels the row when it fails.
    const char* what;
    std::string source;
    std::string pascal;
    std::string message; // the message line and the location line that follows it
};
void PrintTo(const Reported& c, std::ostream* os) { *os << c.what; }

// Fixture for sources that draw exactly one message and are still translated to the end.
class Message : public ::testing::TestWithParam<Reported> {};

TEST_P(Message, IsShownWithTheLineBuiltSoFar) {
    auto r = run_zaq(GetParam().source);
    EXPECT_EQ(r.pascal, GetParam().pascal);
    // The expected message is tied to the heading before it and to the closing line after it, so
    // an additional message between them fails the row too.
    EXPECT_NE(r.console.find("Запись выходного файла\n" + GetParam().message + "\nГотово.\n"),
              std::string::npos)
        << r.console;
    // Exit code 2 stands for a run that reported something but finished; 0 is a run without
    // messages and 3 a fatal one.
    EXPECT_EQ(r.exit_code, 2);
}

// A constant that is too large loses the digit that would overflow: 2147483647 becomes 214748364,
// eleven octal sevens become ten (1073741823), and eight hexadecimal F become seven (268435455).
// Integers without a sign between them are added, 5 and 2 giving 7. In the string rows 70
// characters with two quotes fill a line of 72, and 71 literal characters leave room for the
// semicolon. In the last row 4+24*3 is 76 characters, so four letters c are lost in the file,
// though the message still shows them.
INSTANTIATE_TEST_SUITE_P(
    Rows, Message,
    ::testing::Values(
        Reported{"decimal constant too large", "@ @p b:=2147483647;", "{1:}b:=214748364;{:1}\n",
                 "! Константа слишком велика. (стр.1)\n{1:}b:=... "},
        Reported{"octal constant too large", "@ @p c:=@'77777777777;", "{1:}c:=1073741823;{:1}\n",
                 "! Константа слишком велика. (стр.1)\n{1:}c:=... "},
        Reported{"hexadecimal constant too large", "@ @p d:=@\"FFFFFFFF;",
                 "{1:}d:=268435455;{:1}\n", "! Константа слишком велика. (стр.1)\n{1:}d:=... "},
        Reported{"two integers without a sign", "@ @d nn=5\n@p x:=nn 2;", "{1:}x:=7;{:1}\n",
                 "! Два числа встретились без знака между ними. (стр.1)\n{1:}x:=... "},
        Reported{"a comment closed while none is open", "@ @p a@}b;", "{1:}a b;{:1}\n",
                 "! Лишняя @}. (стр.1)\n{1:}a... "},
        Reported{"a character with no meaning in Pascal", "@ @p a~b;", "{1:}a b;{:1}\n",
                 "! Нельзя вывести код ASCII 126. (стр.1)\n{1:}a... "},
        Reported{"a missing module", "@ @p begin @<Missing part@> end.", "{1:}begin end.{:1}\n",
                 "! Отсутствует: <Missing part>. (стр.1)\n{1:}begin... "},
        Reported{"a macro with a parameter used without one", "@ @d aa(#)==[#]\n@p x:=aa;y",
                 "{1:}x:=;y{:1}\n", "! Не дан параметр для aa. (стр.1)\n{1:}x:=... "},
        Reported{"the output ends where the argument should follow", "@ @d aa(#)==[#]\n@p x:=aa",
                 "{1:}x:=\n", "! Не дан параметр для aa. (стр.1)\n{1:}x:=... "},
        Reported{"an argument whose quoted string runs to the end of its text",
                 "@ @d ab(#)==[#]\n@p x:=ab(@='@>ab'q');", "{1:}x:=[''q');]{:1}\n",
                 "! Не дан параметр для ab. (стр.1)\n{1:}x:=['... "},
        Reported{"a quoted string of 72 characters with its quotes",
                 "@ @p s:='" + std::string(70, 'x') + "';",
                 "{1:}s:=\n'" + std::string(70, 'x') + "'\n;{:1}\n",
                 "! Строка слишком длинная. (стр.1)\n{1:}s:=... "},
        Reported{"a longer quoted string keeps 70 characters and its closing quote",
                 "@ @p s:='" + std::string(70, 'x') + "yyyyy';",
                 "{1:}s:=\n'" + std::string(70, 'x') + "'\n;{:1}\n",
                 "! Строка слишком длинная. (стр.1)\n{1:}s:=... "},
        Reported{"a literal string of 71 characters", "@ @p s:=@=" + std::string(71, 'y') + "@>;",
                 "{1:}s:=\n" + std::string(71, 'y') + ";\n{:1}\n",
                 "! Дословная строка слишком длинна. (стр.1)\n{1:}s:=... "},
        Reported{"a longer literal string keeps 71 characters",
                 "@ @p s:=@=" + std::string(71, 'y') + "zzzz@>;",
                 "{1:}s:=\n" + std::string(71, 'y') + ";\n{:1}\n",
                 "! Дословная строка слишком длинна. (стр.1)\n{1:}s:=... "},
        Reported{"an assembler instruction longer than a line is broken where it must be",
                 "@ @p asm\n mov eax, " + std::string(24, 'a') + "+" + std::string(24, 'b') + "+" +
                     std::string(24, 'c') + "\nend",
                 "{1:}asm \n mov eax, " + std::string(24, 'a') + "+" + std::string(24, 'b') +
                     "+\n" + std::string(24, 'c') + " \nend{:1}\n",
                 "! Команда ассемблера не помещается в строку. (стр.2)\n mov eax, " +
                     std::string(24, 'a') + "+" + std::string(24, 'b') + "+" +
                     std::string(24, 'c') + "... "},
        Reported{"a run that cannot be broken: the location shows it before the cut",
                 "@ @p @&" + std::string(24, 'a') + "@&" + std::string(24, 'b') + "@&" +
                     std::string(24, 'c'),
                 "\n{1:}" + std::string(24, 'a') + std::string(24, 'b') + std::string(20, 'c') +
                     "\n{:1}\n",
                 "! Длинная строка будет обрезана. (стр.2)\n{1:}" + std::string(24, 'a') +
                     std::string(24, 'b') + std::string(24, 'c') + "... "}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// Stands apart from the table because this source draws two messages, and the table's test allows
// just one.
TEST(Message, ATooLongFractionIsReportedAndCut) {
    // 1 + 72 characters of fraction cannot share a line with anything, and the
    // line they fill is one too long.
    auto r = run_zaq("@ @p r:=1." + std::string(75, '5') + ";");
    // The fraction is first cut to 72 characters, a point and 71 digits. With the leading 1 the
    // line has 73 characters, so the line limit takes one more digit and 70 remain.
    EXPECT_EQ(r.pascal, "{1:}r:=\n1." + std::string(70, '5') + "\n;{:1}\n");
    // The second location still has 71 digits, because the message shows the line before it is
    // cut.
    EXPECT_NE(r.console.find("! Дробь слишком длинна. (стр.1)\n{1:}r:=... \n"
                             "! Длинная строка будет обрезана. (стр.2)\n1." +
                             std::string(71, '5') + "... \n"),
              std::string::npos)
        << r.console;
}

// Ten lines of 30 openings leave 300 comments open. A level kept in a single byte would wrap round
// to 44, so the reported number shows that the count is wider than that.
TEST(Message, TheCommentLevelAtTheEndCountsPast255) {
    std::string source = "@ @p\n" + repeat(repeat("@{", 30) + "\n", 10);
    auto r = run_zaq(source);
    // The number of the output line is left open in the comparison; only the level matters here.
    EXPECT_NE(r.console.find("! Программа закончилась внутри комментария на уровне 300. (стр."),
              std::string::npos)
        << r.console;
    EXPECT_EQ(r.exit_code, 2);
}

// ---------------------------------------------------------------- capacities

// A chain of n simple macros, each naming the next.
std::string macro_chain(int n) {
    // The first line opens the module that the definitions belong to. The chain is expanded from
    // mm1 to the last macro, which gives "ok", so every level is entered before any of them yields
    // output. For n = 1 the loop adds nothing and mm1 itself is "ok".
    std::string s = "@ \n";
    for (int k = 1; k < n; ++k)
        s += "@d mm" + std::to_string(k) + "==mm" + std::to_string(k + 1) + "\n";
    return s + "@d mm" + std::to_string(n) + "==ok\n@p x mm1";
}

TEST(Capacity, FiftyLevelsFitTheStack) {
    auto r = run_zaq(macro_chain(49)); // 49 macro levels on top of the program's own
    // The x before the chain shows that the innermost result still joins the line begun on the
    // outermost level, with a blank between the two words.
    EXPECT_EQ(r.pascal, "{1:}x ok{:1}\n");
    EXPECT_EQ(r.exit_code, 0) << r.console;
}

// One macro more than in the test above makes 50 levels besides the program's own.
TEST(Capacity, TheFiftyFirstLevelIsFatal) {
    auto r = run_zaq(macro_chain(50));
    EXPECT_NE(r.console.find("\n! Простите, вместимость стека превышена. (стр.1)\n{1:}x... \n"
                             "(Это была фатальная ошибка, мой друг.)\n"),
              std::string::npos)
        << r.console;
    // The x had already been built into the current line, as the message shows, but a fatal end
    // does not write that line out.
    EXPECT_EQ(r.pascal, "");
    EXPECT_EQ(r.exit_code, 3);
}

// The argument of qq is stored behind a text of `filler` bytes in token memory;
// it holds the reference to pm's argument (two bytes) and then one more byte.
Outcome argument_behind(int filler) {
    // Each comma takes one byte of token memory, which expect_layout confirms after the run. They
    // are spread over lines of 140 to keep the source lines short; the loop uses up `filler` and
    // the remainder, possibly none, goes on the last line. For 49996 that is 357 full lines and 16
    // commas.
    std::string s = "@ @d qq(#)==#\n@d pm(#)==qq(#x)\n@d big==\n";
    for (; filler >= 140; filler -= 140) s += std::string(140, ',') + "\n";
    s += std::string(static_cast<std::size_t>(filler), ',') + "\n@p pm(y)";
    return run_zaq(s);
}

// Looks at the tables the last run left in global memory, so it must be called before another run
// starts. It guards the capacity tests: if the texts were laid out differently, they would no
// longer probe the limit they are meant for. An assertion that fails here leaves this helper only,
// and the caller goes on.
void expect_layout(int filler) {
    // Texts 1 to 4 are the two macros with a parameter, big and the program; in
    // phase two text 6, in big's segment, holds qq's argument.
    ASSERT_EQ(memory::TOK_START[3], 0);
    ASSERT_EQ(memory::TOK_START[6], filler);
}

// The argument starts at offset 49996 and takes three bytes, up to offset 49998: two for the
// reference to y and one for x.
TEST(Capacity, AnArgumentMayFillTokenMemoryToItsLastByte) {
    auto r = argument_behind(49996);
    expect_layout(49996);
    EXPECT_EQ(r.pascal, "{1:}y x{:1}\n");
    EXPECT_EQ(r.exit_code, 0) << r.console;
}

// Here the reference takes offsets 49998 and 49999, so the x that follows it would need offset
// 50000.
TEST(Capacity, AByteAfterAReferenceThatFilledTokenMemoryIsFatal) {
    auto r = argument_behind(49998);
    expect_layout(49998);
    EXPECT_NE(
        r.console.find("\n! Простите, вместимость памяти лексем превышена. (стр.1)\n{1:}... \n"),
        std::string::npos)
        << r.console;
    EXPECT_EQ(r.exit_code, 3);
}

// ---------------------------------------------------------------- damaged tables

// Tables that correct working never produces must end the run with a report, never
// with a read outside the tables. The damage is done from the console: the console
// text is handed on in blocks, and the source writes so many module marks that a
// block is handed on while phase one still runs, long after the program's text
// (text 2: marker, zz, mm, the reference to Part) has been stored.
const std::string DAMAGED_SOURCE =
    "@ @d mm==yy\n@p zz mm @<Part@>\n@ @<Part@>=w\n" + repeat("@*\n", 1500);

// Reads the two-byte reference at a byte offset within the program's text. Offsets go in steps of
// two: 2 is zz, 4 is mm and 6 is the module. For zz and mm the value serves directly as an index
// into the name tables.
int reference_at(int offset) {
    int at = memory::TOK_START[2] + offset;
    return scan::two_byte_value(memory::TOK_MEM[2][at], memory::TOK_MEM[2][at + 1]);
}

// The reverse of reference_at: adds the base of two-byte tokens again and overwrites both bytes in
// place, so the length of the text and the offsets of its neighbours stay the same. For a module
// reference the caller has to include MODULE_REF_OFFSET in the value.
void store_reference(int offset, int value) {
    int at = memory::TOK_START[2] + offset;
    auto token = static_cast<charset::SIXTEEN_BITS>(scan::TWO_BYTE_TOKEN + value);
    memory::TOK_MEM[2][at] = scan::first_byte(token);
    memory::TOK_MEM[2][at + 1] = scan::second_byte(token);
}

// One way of spoiling the tables. The rows pass lambdas without captures, which convert to the
// plain function pointer; they reach the tables through the globals.
struct Damage {
    const char* what;
    void (*damage)();
    std::string built; // the line built when the damage is met
    std::string check; // the check that finds it, as the report names it
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

// State shared between the test and its console callback, which receives it as an untyped pointer.
// `done` makes sure the damage is done once and lets the test prove that it was done at all.
struct DamagingConsole {
    std::string text;
    void (*damage)() = nullptr;
    bool done = false;
};

class Damaged : public ::testing::TestWithParam<Damage> {};

// Calls the program directly instead of through run_zaq, because the damage needs a console
// callback of its own.
TEST_P(Damaged, TablesEndTheRunWithAReport) {
    support::TempDir dir;
    dir.write("prog.zaq", DAMAGED_SOURCE);
    DamagingConsole state;
    state.damage = GetParam().damage;
    platform::Console console{[](void* p, const char* bytes, std::size_t count) {
                                  auto* s = static_cast<DamagingConsole*>(p);
                                  s->text.append(bytes, count);
                                  // Waits until the chain of program texts starts at text 2.
                                  // Before that, the references and links which the rows change
                                  // have not been stored yet.
                                  if (!s->done && memory::TEXT_LINK[0] == 2) {
                                      s->damage();
                                      s->done = true;
                                  }
                              },
                              [](void*, char*, std::size_t) -> std::size_t { return 0; }, &state};
    // The file names passed below are relative, so the run has to take place in the temporary
    // directory. The old directory is restored before the first assertion, since a failing ASSERT
    // leaves the test at once and later tests would start in the wrong place.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // `nul` is the null device of Windows, so anything written under that name is discarded.
    int code = rvorpex::run({"prog.zaq", "nul", "prog.pas", "prog.pool"}, console);
    fs::current_path(before);

    // Without the damage the run would be an ordinary one and the checks below would say nothing
    // about it, so the test stops here.
    ASSERT_TRUE(state.done) << "the console was not handed on during phase one";
    std::string shown = support::utf8(state.text);
    // The report must come directly after the heading of phase two, with no other message before
    // it. The line built so far shows how far the output got when the check caught the damage.
    EXPECT_NE(shown.find("\nЗапись выходного файла\n! Этого не может быть (" + GetParam().check +
                         "). (стр.1)\n" + GetParam().built +
                         "... \n(Это была фатальная ошибка, мой друг.)\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(code, 3);
    // Even in the row where most of the line was already built, no Pascal text reaches the file.
    EXPECT_EQ(dir.read("prog.pas"), "");
}

// The built line follows from where the damage lies. A bad reference to zz is met right after
// "{1:}". A bad definition of mm is met after zz, and a bad module reference after mm has become
// yy. The link of text 2 is followed only when that text is used up, so "{2:}w{:2}" is already
// there but "{:1}" is not.
INSTANTIATE_TEST_SUITE_P(
    Rows, Damaged,
    ::testing::Values(
        Damage{"a name reference to an entry that is no name",
               [] { memory::ILK[reference_at(2)] = 7; }, "{1:}", "output"},
        Damage{"a name reference beyond the table",
               [] { store_reference(2, memory::NAME_PTR + 5); }, "{1:}", "output: name"},
        Damage{"a module reference beyond the table",
               [] { store_reference(6, scan::MODULE_REF_OFFSET + memory::NAME_PTR + 5); },
               "{1:}zz yy", "output: module name"},
        Damage{"a macro whose text lies beyond the table",
               [] { memory::EQUIV[reference_at(4)] = memory::TEXT_PTR + 5; }, "{1:}zz",
               "output: text"},
        Damage{"a chain that goes on beyond the table",
               [] { memory::TEXT_LINK[2] = memory::TEXT_PTR + 5; }, "{1:}zz yy{2:}w{:2}",
               "output: text"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// ---------------------------------------------------------------- progress

TEST(Progress, ADotPerHundredLinesAndTheCountAtEvery500) {
    auto r = run_zaq("@ @p\n" + repeat("x;@\\\n", 1000));
    EXPECT_NE(r.console.find("\nЗапись выходного файла.....500.....1000\nГотово.\n"),
              std::string::npos)
        << r.console;
    // The first x shares its line with the opening number, which leaves 999 plain lines.
    EXPECT_EQ(r.pascal, "{1:}x;\n" + repeat("x;\n", 999) + "{:1}\n");
}

} // namespace
