// Counters and tables driven past the sizes where a narrow counter would wrap or a
// table would run out: nesting and parentheses beyond 255, open comments in the
// output beyond 255, thousands of pool strings, module numbers past the marker
// range, control texts and arguments that never close, values beyond 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support.h"

namespace {

using support::TempDir;

// The parts one after another (appending avoids a false warning of GCC 12 about
// the operator + of strings).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) out.append(part);
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// `n` copies of `s`, `per_line` to a line, each line started with a line end.
std::string lines_of(const std::string& s, int n, int per_line) {
    std::string out;
    for (int k = 0; k < n; k += per_line) {
        out += '\n';
        out += repeat(s, std::min(per_line, n - k));
    }
    return out;
}

// The Pascal text with its line ends taken out.
std::string without_line_ends(const std::string& pas) {
    std::string out;
    for (char c : pas)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

TEST(Limits, CommentsNestedBeyond255CloseWhereTheyOpened) {
    TempDir dir;
    auto r = support::run_source(
        dir, cat({"@ @p\nx", lines_of("{", 300, 100), lines_of("}", 300, 100), "\ny;\n"}));
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_EQ(dir.read("prog.pas"), "{1:}x y;{:1}\r\n");
}

TEST(Limits, MissingParenthesesBeyond255AreCountedAndAppended) {
    TempDir dir;
    auto r = support::run_source(dir, cat({"@ @p\nx", lines_of("(", 300, 100), "\n;\n"}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.console_utf8().find("! Пропущены 300 скобок ). (стр.7)"), std::string::npos)
        << r.console_utf8();
    EXPECT_EQ(without_line_ends(dir.read("prog.pas")),
              cat({"{1:}x", repeat("(", 300), ";", repeat(")", 300), "{:1}"}));
}

TEST(Limits, AnArgumentNestedBeyond255EndsAtItsOwnParenthesis) {
    TempDir dir;
    auto r = support::run_source(dir, cat({"@ @d PP(#)==[#]\n@p PP", lines_of("(", 301, 100), "\nx",
                                           lines_of(")", 301, 100), "\n;\n"}));
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_EQ(without_line_ends(dir.read("prog.pas")),
              cat({"{1:}[", repeat("(", 300), "x", repeat(")", 300), "];{:1}"}));
}

TEST(Limits, OutputCommentsOpenBeyond255KeepTheirTrueLevel) {
    TempDir dir;
    auto r = support::run_source(dir, cat({"@ @p\nx", lines_of("@{", 300, 50), "\ny;\n"}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(
        r.console_utf8().find("! Программа закончилась внутри комментария на уровне 300. (стр."),
        std::string::npos)
        << r.console_utf8();

    auto balanced = support::run_source(
        dir, cat({"@ @p\nx", lines_of("@{", 256, 64), lines_of("@}", 256, 64), "\ny;\n"}));
    EXPECT_EQ(balanced.exit_code, 0) << balanced.console_utf8();
    EXPECT_EQ(without_line_ends(dir.read("prog.pas")),
              cat({"{1:}x{", repeat("[", 255), repeat("]", 255), "}y;{:1}"}));
}

TEST(Limits, PoolStringsBeyond3744GoOnBeingNumbered) {
    TempDir dir;
    std::string source = "@ @p";
    for (int k = 0; k < 3800; ++k) {
        char s[16];
        std::snprintf(s, sizeof s, "%s\"s%04d\";", k % 10 == 0 ? "\n" : "", k);
        source += s;
    }
    auto r = support::run_source(dir, cat({source, "\n"}));
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_NE(r.console_utf8().find("\n3800 строк записано в файл строкового пула.\n"),
              std::string::npos);
    std::string pas = without_line_ends(dir.read("prog.pas"));
    EXPECT_EQ(pas.substr(0, 14), "{1:}256;257;25");
    EXPECT_EQ(pas.substr(pas.size() - 15), ";4054;4055;{:1}");
    std::string pool = dir.read("prog.pool");
    EXPECT_EQ(pool.substr(0, 9), "05s0000\r\n");
    EXPECT_NE(pool.find("\r\n05s3799\r\n*"), std::string::npos);
}

TEST(Limits, ModulesFrom12288OnGetNoNumberAndScanningGoesOn) {
    TempDir dir;
    auto r = support::run_source(
        dir, cat({lines_of("@ ", 12286, 70), "\n@ @p a;\n@* @p b;\n@ @p c;\n"}));
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_NE(r.console_utf8().find("\n*12288\n"), std::string::npos);
    EXPECT_EQ(dir.read("prog.pas"), "{12287:}a;{:12287}b;c;\r\n");
}

TEST(Limits, AControlTextOpenAtTheEndOfTheInputIsReported) {
    TempDir dir;
    auto r = support::run_source(dir, "@ @p x; @t abc\ndef\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.console_utf8().find("\n! В управляющем тексте использовать @ нельзя. (стр.3)\n"),
              std::string::npos)
        << r.console_utf8();
    EXPECT_EQ(dir.read("prog.pas"), "{1:}x;{:1}\r\n");
}

TEST(Limits, ValuesBeyond32BitsWrap) {
    TempDir dir;
    auto r = support::run_source(
        dir, "@ @d nn = 4294967297\n"
             "@d mm = 2147483647 + 2147483647 + 2\n"
             "@d kk = @\"FFFFFFFF\n"
             "@d oo = @'37777777777\n"
             "@d big = 4294967296 + 40000\n"
             "@p a := nn; b := mm; c := kk; d := oo; g := big;\n"
             "e := 2000000000 + 2000000000; f := 0 - 2000000000 - 147483647 - 1;\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.console_utf8().find("\n! Значение слишком велико: 40000. (стр.6)\n"),
              std::string::npos)
        << r.console_utf8();
    // Numeric macros wrap; a fold in the program text whose sum would leave the
    // 32-bit range is not made, and its operands are written as they stand.
    EXPECT_EQ(without_line_ends(dir.read("prog.pas")),
              "{1:}a:=1;b:=0;c:=-1;d:=-1;g:=0;e:=2000000000+2000000000;f:=-2147483648;{:1}");
}

TEST(Limits, AnArgumentThatDoesNotCloseEndsWithItsText) {
    TempDir dir;
    // The "(" inside the literal string counts, so the argument's ")" never comes.
    auto r = support::run_source(dir, "@ @d PP(#)==[#]\n@p PP(@=(@>) a;\n@ @p b;\n");
    EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
    EXPECT_EQ(dir.read("prog.pas"), "{1:}[()a;]{:1}{2:}b;{:2}\r\n");
}

} // namespace
