// The output machine on its own: contributions, signs and integers are fed to
// SEND_OUT, SEND_SIGN and SEND_VAL as the translator would, and the lines that
// reach the Pascal file are compared byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"
#include "support.h"

namespace {

using output::CONTRIB_CHAR;
using output::CONTRIB_FRACTION;
using output::CONTRIB_STRING;
using output::CONTRIB_WORD;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void send_contrib(charset::EIGHT_BITS kind, const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k)
        output::OUT_CONTRIB[k + 1] = static_cast<charset::ASCII_CODE>(text[k]);
    output::SEND_OUT(kind, static_cast<charset::SIXTEEN_BITS>(text.size()));
}

void send_quoted(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k)
        output::OUT_CONTRIB[k + 1] = static_cast<charset::ASCII_CODE>(text[k]);
    output::send_string_part(output::QUOTED_PART, static_cast<charset::SIXTEEN_BITS>(text.size()));
}

void send_asm_literal(char c) {
    charset::FCYR_SIGN = true;
    output::send_asm_char(static_cast<charset::ASCII_CODE>(c));
    charset::FCYR_SIGN = false;
}

// One token of the little notation used below, each sent as the translator sends it:
//   + -          a sign                       17       an integer constant
//   [-5]         an integer from a numeric macro (it may be negative)
//   word         a word                       .5       a fraction (from its point on)
//   'text'       a quoted string              := ..    a two-character symbol
//   ''text'      a quoted string that goes on after a doubled quote
//   #            the "#" of a character code  ^M       a control character
//   $            a dollar sign                @&       a join
//   ~  ~;        a blank or ";" kept in assembler text
//   ;            any other single character
void send_token(const std::string& t) {
    if (t == "~" || t == "~;") {
        send_asm_literal(t == "~" ? ' ' : ';');
    } else if (t == "#") {
        output::send_string_part(output::CODE_PART, 1);
        output::OUT_STATE = output::NO_BREAK;
    } else if (t == "$") {
        output::send_dollar();
    } else if (t == "@&") {
        output::SEND_OUT(CONTRIB_FRACTION, 0);
        output::OUT_STATE = output::NO_BREAK;
    } else if (t.size() == 2 && t[0] == '^') {
        output::send_string_part(output::CONTROL_PART, 1);
        output::OUT_STATE = output::NO_BREAK;
        send_contrib(CONTRIB_WORD, t.substr(1));
    } else if (t.size() > 2 && t.starts_with("''")) {
        output::OUT_STATE = output::NO_BREAK;
        send_quoted(t.substr(1));
    } else if (t.size() > 1 && t[0] == '\'') {
        send_quoted(t);
    } else if (t == "+" || t == "-") {
        output::SEND_SIGN(t == "+" ? 1 : -1);
    } else if (is_digit(t[0])) {
        output::SEND_VAL(static_cast<std::int32_t>(std::stoll(t)));
    } else if (t[0] == '[' && t.size() > 2) {
        output::SEND_VAL(static_cast<std::int32_t>(std::stoll(t.substr(1, t.size() - 2))));
    } else if (is_letter(t[0])) {
        send_contrib(CONTRIB_WORD, t);
    } else if (t[0] == '.' && t.size() > 1 && t != "..") {
        send_contrib(CONTRIB_FRACTION, t);
    } else if (t.size() > 1) {
        send_contrib(CONTRIB_STRING, t);
    } else {
        output::SEND_OUT(CONTRIB_CHAR, static_cast<charset::ASCII_CODE>(t[0]));
    }
}

std::vector<std::string> split(const std::string& tokens) {
    std::vector<std::string> out;
    std::istringstream in(tokens);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// "\n" in an expectation stands for the CR LF that ends every line of the file.
std::string crlf(const std::string& lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class OutputMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        charset::FCYR_SIGN = false;
        diagnostics::HISTORY = diagnostics::HISTORY_CLEAN;
        diagnostics::PHASE_ONE = false;
        output::reset();
        input::LINE = 1;
        ASSERT_TRUE(output::PASCAL_FILE.create(dir.file("out.pas")));
    }

    // Feeds the tokens, ends the output as the driver does, and returns the file.
    std::string pascal_of(const std::vector<std::string>& tokens) {
        for (const auto& t : tokens) send_token(t);
        output::finish_phase_two();
        output::PASCAL_FILE.close();
        return dir.read("out.pas");
    }
    std::string pascal_of(const std::string& tokens) { return pascal_of(split(tokens)); }
    bool error_reported() const { return diagnostics::HISTORY == diagnostics::HISTORY_ERROR; }

    support::TempDir dir;
};

struct Row {
    const char* tokens;
    const char* text;
};
void PrintTo(const Row& row, std::ostream* os) { *os << '"' << row.tokens << '"'; }

class Spacing : public OutputMachine, public ::testing::WithParamInterface<Row> {};

TEST_P(Spacing, WritesTheExpectedText) {
    EXPECT_EQ(pascal_of(GetParam().tokens), crlf(std::string(GetParam().text) + "\n"));
    EXPECT_FALSE(error_reported());
}

INSTANTIATE_TEST_SUITE_P(Rows, Spacing,
                         ::testing::Values(
                             // signed constants fold into one number
                             Row{"x - 1 ;", "x-1;"}, Row{"a + 1 + 2 ;", "a+3;"},
                             Row{":= 5 - x ;", ":=5-x;"}, Row{"x - - 1 ;", "x+1;"},
                             Row{"1 + 2 - 3 ;", "-0;"}, Row{"- 0 .5 ;", "-0.5;"},
                             Row{"+ 0 .5 ;", "+0.5;"},
                             // no folding across what binds more tightly than addition
                             Row{"2 * 3 ;", "2*3;"}, Row{"1 + 2 * x ;", "1+2*x;"},
                             Row{"1 + 2 .5 ;", "1+2.5;"}, Row{"x * [-5] ;", "x*(-5);"},
                             Row{"x / [-2147483648] ;", "x/(-2147483648);"},
                             Row{"DIV 2 - 1 ;", "DIV 2-1;"},
                             // a number after a word gets one space, after a symbol none
                             Row{"OF 1 ;", "OF 1;"}, Row{"( 1 ;", "(1;"},
                             Row{"for i := 1 to 2 + 3 do", "for i:=1 to 5 do"},
                             Row{"a b ( c ) d", "a b(c)d"}, Row{"OF [-5] :", "OF-5:"},
                             // a sign or integer still held at the very end is written
                             Row{"x := 5", "x:=5"}, Row{"x := - 5", "x:=-5"}, Row{"x -", "x-"}));

// A fold whose sum leaves the 32-bit range is not made: the value folded so far is
// written, and the next constant starts a fold of its own. A sign is never moved
// into the least 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    PastThirtyTwoBits, Spacing,
    ::testing::Values(Row{"2147483647 + 1 ;", "2147483647+1;"},
                      Row{"x := 2000000000 + 2000000000 ;", "x:=2000000000+2000000000;"},
                      Row{"- 2000000000 - 2000000000 ;", "-2000000000-2000000000;"},
                      Row{"1 + 2147483647 - 5 + 2 ;", "1+2147483644;"},
                      Row{"2000000000 + 2000000000 * x ;", "2000000000+2000000000*x;"},
                      Row{"- 2147483647 - 1 ;", "-2147483648;"},
                      Row{"x := - [-2147483648] ;", "x:=-(-2147483648);"},
                      Row{"1 - [-2147483648] ;", "1-(-2147483648);"},
                      Row{"x := - - [-2147483648] ;", "x:=-2147483648;"}));

// A constant that is negative by itself (a negative macro, or a minus among its own
// signs) after a sign: before AND or SHR the sign is not moved into it, since that
// would change the result; before the other operators it is.
INSTANTIATE_TEST_SUITE_P(
    SignsBeforeAndOrShr, Spacing,
    ::testing::Values(
        Row{"10 - [-5] and 3 ;", "10-(-5)and 3;"}, Row{"10 - [-5] SHR 1 ;", "10-(-5)SHR 1;"},
        Row{"10 + [-5] And 3 ;", "10+(-5)And 3;"}, Row{"a - [-5] and 3 ;", "a-(-5)and 3;"},
        Row{"x := - [-5] and 3 ;", "x:=-(-5)and 3;"}, Row{"10 - - 5 and 3 ;", "10-(-5)and 3;"},
        Row{"10 - [-5] + 1 and 3 ;", "15+1 and 3;"},
        // nothing moved: the sign stands as written
        Row{"10 - 5 and 3 ;", "10-5 and 3;"}, Row{"10 + - - 5 and 3 ;", "10+5 and 3;"},
        Row{"x := [-5] and 3 ;", "x:=-5 and 3;"}, Row{"x * - [-5] and 3 ;", "x*+5 and 3;"},
        // the other operators keep the moved sign
        Row{"10 - [-5] * 3 ;", "10+5*3;"}, Row{"10 - [-5] div 3 ;", "10+5 div 3;"},
        Row{"10 - [-5] mod 3 ;", "10+5 mod 3;"}, Row{"10 - [-5] shl 1 ;", "10+5 shl 1;"},
        Row{"10 - [-5] andx ;", "15 andx;"}));

// Words that bind more tightly than addition, in any letter case: the constant
// next to them stays apart from its neighbour.
INSTANTIATE_TEST_SUITE_P(
    MultiplyingWords, Spacing,
    ::testing::Values(Row{"n mod 10 + 1 ;", "n mod 10+1;"}, Row{"2 + 3 mod x ;", "2+3 mod x;"},
                      Row{"x shl 2 + 1 ;", "x shl 2+1;"}, Row{"2 + 3 shr x ;", "2+3 shr x;"},
                      Row{"a And 1 + 2 ;", "a And 1+2;"}, Row{"2 + 3 Div x ;", "2+3 Div x;"},
                      Row{"n MOD 10 + 1 ;", "n MOD 10+1;"}, Row{"2 + 3 DIV x ;", "2+3 DIV x;"},
                      Row{"x SHL 2 + 1 ;", "x SHL 2+1;"}, Row{"2 + 3 AND x ;", "2+3 AND x;"},
                      // longer words only look alike: they fold
                      Row{"divx 2 + 1 ;", "divx 3;"}, Row{"2 + 3 modx ;", "5 modx;"}));

// A constant right after OR, XOR or NOT, or a signed constant right after a
// multiplying symbol or word, is that operator's operand alone: the terms after it
// are not folded into it.
INSTANTIATE_TEST_SUITE_P(
    OperandsOfOperators, Spacing,
    ::testing::Values(Row{"x or 2 + 1 ;", "x or 2+1;"}, Row{"x XOR 2 - 1 ;", "x XOR 2-1;"},
                      Row{"not 2 + 1 ;", "not 2+1;"}, Row{"x * - 2 + 1 ;", "x*-2+1;"},
                      Row{"x / + 2 - 1 ;", "x/+2-1;"}, Row{"x div - 2 + 1 ;", "x div-2+1;"},
                      Row{"x * - - 2 ;", "x*+2;"}, Row{"x * - y ;", "x*-y;"},
                      // the exponent of a real constant: a letter E or e after a digit or
                      // a point; a word that merely ends in a digit and E loses only its
                      // folding
                      Row{"x := 1 .5E - 3 + 1 ;", "x:=1.5E-3+1;"},
                      Row{"x := 2 .e + 3 - 1 ;", "x:=2.e+3-1;"}, Row{"x1E - 3 + 1 ;", "x1E-3+1;"},
                      Row{"xE - 3 + 1 ;", "xE-2;"}, Row{"x := 1 .5 E - 3 + 1 ;", "x:=1.5 E-2;"},
                      // where addition comes first, folding stays
                      Row{"2 + 3 or x ;", "5 or x;"}, Row{"x - 2 + 1 ;", "x-1;"},
                      Row{"orx 2 + 1 ;", "orx 3;"}));

TEST_F(OutputMachine, TwoIntegersWithoutASignAreAddedWithAMessage) {
    EXPECT_EQ(pascal_of("x := 1 2 ;"), crlf("x:=3;\n"));
    EXPECT_TRUE(error_reported());
}

TEST_F(OutputMachine, ALineOfExactly72CharactersStaysOneLine) {
    std::string a(20, 'a'), b(20, 'b'), c(20, 'c'), d(9, 'd');
    std::string line = a + "," + b + "," + c + "," + d;
    ASSERT_EQ(line.size(), 72u);
    EXPECT_EQ(pascal_of({a, ",", b, ",", c, ",", d}), crlf(line + "\n"));
}

TEST_F(OutputMachine, The73rdCharacterBreaksTheLine) {
    std::string a(20, 'a'), b(20, 'b'), c(20, 'c'), d(9, 'd');
    EXPECT_EQ(pascal_of({a, ",", b, ",", c, ",", d, "e"}),
              crlf(a + "," + b + "," + c + "," + d + "\ne\n"));
}

TEST_F(OutputMachine, TheLineEndsAfterASemicolonWhenTheRestFits) {
    // 5 + 30 + 1 + 30 + 1 + 10 = 77 characters: the break before the last word
    // would do, but the point after ";" is preferred since the 72 after it fit.
    std::string c(30, 'c'), d(30, 'd'), e(10, 'e');
    EXPECT_EQ(pascal_of({"a", ":=", "b", ";", c, ",", d, ",", e}),
              crlf("a:=b;\n" + c + "," + d + "," + e + "\n"));
}

TEST_F(OutputMachine, ABreakPointBeyondTheSemicolonKeepsItsPlace) {
    // After the line ends at ";", the break before the last word is still known, so
    // a fraction that overflows the next line breaks there and not at its start.
    std::string c(30, 'c'), d(30, 'd'), e(10, 'e');
    EXPECT_EQ(pascal_of({"a", ":=", "b", ";", c, ",", d, ",", e, ".5"}),
              crlf("a:=b;\n" + c + "," + d + ",\n" + e + ".5\n"));
}

TEST_F(OutputMachine, AnUnbreakableRunGivesAnEmptyLineAndIsCut) {
    // 1 + 40 + 40 characters with no break point after the start of the line.
    const std::string f(39, '1'), g(39, '2');
    const std::string point = ".";
    EXPECT_EQ(pascal_of({"x", point + f, point + g}),
              crlf("\nx." + f + point + g.substr(0, 30) + "\n"));
    EXPECT_TRUE(error_reported());
}

TEST_F(OutputMachine, TheSpaceAtABreakIsDropped) {
    std::string a(36, 'a'), b(36, 'b');
    EXPECT_EQ(pascal_of({a, b}), crlf(a + "\n" + b + "\n"));
}

std::string a(int n) { return std::string(static_cast<std::size_t>(n), 'a'); }
std::string words(int n) { // "b and b and ... b": n words b, 6n - 5 characters
    std::string out = "b";
    for (int k = 1; k < n; ++k) out += " and b";
    return out;
}

struct Break {
    const char* what;
    std::string tokens;
    std::string text; // the lines written, each ended by "\n"
    bool error = false;
};
void PrintTo(const Break& row, std::ostream* os) { *os << row.what; }

class LineBreaks : public OutputMachine, public ::testing::WithParamInterface<Break> {};

TEST_P(LineBreaks, FallWhereThePascalKeepsItsMeaning) {
    EXPECT_EQ(pascal_of(GetParam().tokens), crlf(GetParam().text));
    EXPECT_EQ(error_reported(), GetParam().error);
}

// A character-string constant breaks only between its parts, with "+" before the
// break; never inside #13, never between "^" and its letter.
INSTANTIATE_TEST_SUITE_P(
    StringConstants, LineBreaks,
    ::testing::Values(
        Break{"between a string and a code", "s := '" + a(63) + "' # 13 @& # 10 ;",
              "s:='" + a(63) + "'+\n#13#10;\n"},
        Break{"between two codes", "s := '" + a(63) + "' # 13 # 10 ;",
              "s:='" + a(63) + "'#13+\n#10;\n"},
        Break{"between a string and a control character, not after its caret",
              "s := '" + a(66) + "' ^M ^J ;", "s:='" + a(66) + "'+\n^M^J;\n"},
        Break{"between a code and a string", "s := # 10 '" + a(65) + "' ;",
              "s:=#10+\n'" + a(65) + "';\n"},
        Break{"hexadecimal codes", "s := '" + a(61) + "' # $ 0 @& D # $ 0 @& A ;",
              "s:='" + a(61) + "'#$0D+\n#$0A;\n"},
        Break{"where the + would pass the 72nd column, before the constant",
              "s := '" + a(67) + "' # 1 ;", "s:=\n'" + a(67) + "'#1;\n"},
        Break{"a doubled quote is no joint", "s := 'it' ''s" + a(62) + "' # 1 ;",
              "s:=\n'it''s" + a(62) + "'#1;\n"},
        Break{"a constant with no break point left breaks at its joints, not cut",
              "s := 'x' # 33 @& # 34 @& # 35 @& # 36 @& # 37 @& # 38 @& # 39 @& # 40 @& # 41 @& "
              "# 42 @& # 43 @& # 44 @& # 45 @& # 46 @& # 47 @& # 48 @& # 49 @& # 50 @& # 51 @& "
              "# 52 @& # 53 @& # 54 @& # 55 @& # 56 @& # 57 @& # 58 @& # 59 @& # 60 ;",
              "s:='x'+\n#33#34#35#36#37#38#39#40#41#42#43#44#45#46#47#48#49#50#51#52#53#54#55+\n"
              "#56#57#58#59#60;\n"},
        Break{"a string that goes on after a doubled quote and fills the line is reported",
              "s := '" + a(67) + "' ''x' # 13 ;", "s:=\n'" + a(67) + "''x'\n#13;\n", true},
        Break{"a string alone too long keeps its line and the break after it",
              "s := '" + a(70) + "' # 1 ;", "s:=\n'" + a(70) + "'\n#1;\n"}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// A compiler directive is never broken, least of all between "{" and "$"; other
// comments break as before.
INSTANTIATE_TEST_SUITE_P(Directives, LineBreaks,
                         ::testing::Values(Break{"a brace at the 72nd column",
                                                 "if " + words(10) + " and cc then { $ I - } x ;",
                                                 "if " + words(10) + " and cc then\n{$I-}x;\n"},
                                           Break{"a sign at the 72nd column",
                                                 "if " + words(10) + " and c then { $ R + } x ;",
                                                 "if " + words(10) + " and c then\n{$R+}x;\n"},
                                           Break{"a plain comment",
                                                 "if " + words(10) + " and cc then { RR } x ;",
                                                 "if " + words(10) + " and cc then{\nRR}x;\n"}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

const std::string ASM_LINE = "mov ~ eax , ~ 1234567 ~; ~ add ~ eax , ~ 1000000 ~; ~ mov ~ ecx , "
                             "~ 2000000 ~; ~ sub ~ eax , ~ ecx ~; ~ mov ~ x , ~ eax";

// Assembler text breaks only between statements: after a ";" or the word asm.
INSTANTIATE_TEST_SUITE_P(
    Assembler, LineBreaks,
    ::testing::Values(
        Break{"after a semicolon, with the blank after it dropped", ASM_LINE,
              "mov eax, 1234567; add eax, 1000000; mov ecx, 2000000; sub eax, ecx;\n"
              "mov x, eax\n"},
        Break{"after the word asm", "while " + words(9) + " do asm ~ mov ~ eax , ~ 12345678",
              "while " + words(9) + " do asm\nmov eax, 12345678\n"},
        Break{"Pascal text after the assembler text breaks as before",
              "asm ~ nop ~ end ; x := " + words(21) + " ;",
              "asm nop end;\nx:=" + words(12) + "\nand " + words(9) + ";\n"},
        Break{"an instruction that alone passes the line is reported and broken as before",
              "mov ~ eax , ~ " + a(24) + " + " + a(24) + " + " + a(24),
              "mov eax, " + a(24) + "+" + a(24) + "+\n" + a(24) + "\n", true}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(OutputMachine, ASemicolonMarkedLiteralRecordsNoPreferredBreak) {
    // Inside an asm block ";" arrives as a literal character: the line breaks at the
    // last break point instead.
    std::string c(30, 'c'), d(30, 'd'), e(10, 'e');
    for (const char* t : {"a", ":=", "b"}) send_token(t);
    charset::FCYR_SIGN = true;
    send_token(";");
    charset::FCYR_SIGN = false;
    EXPECT_EQ(pascal_of({c, ",", d, ",", e}), crlf("a:=b;" + c + "," + d + ",\n" + e + "\n"));
}

} // namespace

#ifndef _WIN32
// Outside a run nothing ends a run: a Pascal file that stops taking lines makes
// FLUSH_BUFFER jump out, and that must reach the caller as an exception, with no run
// state to touch on the way.
TEST(OutsideARun, AFailedPascalFileEndsWithAnExceptionAndNoCrash) {
    memory::reset();
    output::reset();
    diagnostics::PHASE_ONE = false;
    ASSERT_TRUE(output::PASCAL_FILE.create("/dev/full"));
    // Lines of 70 characters, until the file's block is full and its write fails.
    EXPECT_THROW(for (int k = 0; k < 2000; ++k) send_contrib(CONTRIB_STRING, std::string(70, 'x')),
                 diagnostics::RunEnded);
    output::PASCAL_FILE.close();
    EXPECT_THROW(diagnostics::JUMP_OUT(), diagnostics::RunEnded);
}
#endif
