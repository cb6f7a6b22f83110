// rvorpex-doc --messages: a compiler's output read from standard input, each located
// message on the Pascal file written again at its place in the source, every other
// line passed through unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "doc/run.h"
#include "support.h"

namespace fs = std::filesystem;
using support::cp866;

namespace {

struct Strings {
    std::string out;
    std::string_view in;
};

struct MessagesRun {
    int exit_code = -1;
    std::string console; // raw bytes, CP866
};

// rvorpex-doc in `dir` with `args`, the compiler's output on standard input.
MessagesRun run_messages(const support::TempDir& dir, const std::vector<std::string>& args,
                         std::string_view compiler_output) {
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Strings s{{}, compiler_output};
    platform::Console console{[](void* p, const char* bytes, std::size_t count) {
                                  static_cast<Strings*>(p)->out.append(bytes, count);
                              },
                              [](void* p, char* bytes, std::size_t count) -> std::size_t {
                                  auto* s = static_cast<Strings*>(p);
                                  std::size_t n = std::min(count, s->in.size());
                                  std::memcpy(bytes, s->in.data(), n);
                                  s->in.remove_prefix(n);
                                  return n;
                              },
                              &s};
    MessagesRun r;
    r.exit_code = doc::run(args, console);
    fs::current_path(before);
    r.console = std::move(s.out);
    return r;
}

// The source of doc_book_test's --where, whose Pascal file is
//   {1:}program p;var njetakoj:integer;
//   begin{2:}njetakoj:=((2+njetakoj)*(2+njetakoj));writeln(njetakoj){:2}
//   end.{:1}
// and an alias pair: "чай" and "chaj" are both "chaj" in Pascal.
constexpr const char* SOURCE = "@ Пример.\n@d квадрат(#)==((#)*(#))\n@d два=2\n@p program p;\n"
                               "var нетакой: integer; чай, chaj: char;\nbegin\n  @<Печать@>\nend.\n"
                               "@ @<Печать@>=\nнетакой := квадрат(два+нетакой);\n"
                               "writeln(нетакой)\n";

void write_program(const support::TempDir& dir) {
    dir.write("prog.zaq", cp866(SOURCE));
    support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"});
}

} // namespace

// Each form of location, and lines that are none, as one line of input each; run
// one by one and then all in one run, in order.
TEST(DocMessages, WritesEachFormInSourceTerms) {
    support::TempDir dir;
    write_program(dir);
    ASSERT_EQ(dir.read("prog.pas").substr(0, 52),
              "{1:}program p;var njetakoj:integer;chaj,chaj:char;\r\n");
    std::string absolute = dir.file("prog.pas");
    struct Case {
        std::string in, out;
    } cases[] = {
        // Free Pascal, with and without a column; its capitals go back to the source.
        {"prog.pas(2,13) Error: Identifier not found \"NJETAKOJ\"\n",
         "prog.zaq:10:1: Error: Identifier not found \"нетакой\" (модуль 2 <Печать>)\n"},
        {"prog.pas(2) Fatal: There were 1 errors\n",
         "prog.zaq:6:1: Fatal: There were 1 errors (модуль 1 (программа))\n"},
        // Turbo Pascal, with CR LF.
        {"prog.pas(2): Error 3: Unknown identifier.\r\n",
         "prog.zaq:6:1: Error 3: Unknown identifier. (модуль 1 (программа))\n"},
        // GNU, from a macro's body: one note per expansion; a quoted word in any quotes.
        {"prog.pas:2:20: error: `njetakoj' undeclared\n",
         "prog.zaq:2:16: error: `нетакой' undeclared (модуль 2 <Печать>)\n"
         "prog.zaq:10:12: note: раскрыт макрос квадрат\n"},
        // The same file by its full name; the words out of quotes stay.
        {absolute + "(1,19) Hint: njetakoj \"njetakoj\" can't 'Njetakoj'\n",
         "prog.zaq:5:5: Hint: njetakoj \"нетакой\" can't 'нетакой' (модуль 1 (программа))\n"},
        // An alias pair is named whole; a Latin identifier keeps the compiler's case.
        {"prog.pas(1,38) Error: Duplicate identifier \"CHAJ\" \"Char\" \"P\"\n",
         "prog.zaq:5:23: Error: Duplicate identifier \"чай/chaj\" \"Char\" \"P\" "
         "(модуль 1 (программа))\n"},
    };
    std::string unchanged[] = {
        "Compiling prog.pas\n",
        "Fatal: Compilation aborted\n",
        "other.pas(2,13) Error: Identifier not found \"njetakoj\"\n", // another file
        "sub/prog.pas(2,13) Error: x\n",                              // another folder
        "prog.pas(x) Error: x\n",
        "prog.pas(0,1) Error: x\n",
        "prog.pas:2: error: x\n",
        "prog.pas(9,1) Fatal: no such line\n",
        "Compiled, with no line end", // the last line
    };
    std::string all_in, all_out;
    for (const Case& c : cases) {
        MessagesRun r = run_messages(dir, {"--messages", "prog"}, c.in);
        EXPECT_EQ(r.exit_code, 0) << c.in;
        EXPECT_EQ(support::utf8(r.console), c.out) << c.in;
        all_in += c.in;
        all_out += c.out;
    }
    for (const std::string& line : unchanged) {
        MessagesRun r = run_messages(dir, {"--messages", "prog"}, line);
        EXPECT_EQ(r.exit_code, 0) << line;
        EXPECT_EQ(r.console, line);
        all_in += line;
        all_out += line;
    }
    EXPECT_EQ(support::utf8(run_messages(dir, {"--messages", "prog"}, all_in).console), all_out);

    // Free Pascal names the file without its folder wherever the compiler ran.
    fs::create_directory(dir.path() / "elsewhere");
    fs::rename(dir.path() / "prog.pas", dir.path() / "elsewhere" / "prog.pas");
    EXPECT_EQ(
        support::utf8(
            run_messages(dir, {"--messages", "--pascal", "elsewhere/prog.pas", "prog"}, cases[0].in)
                .console),
        cases[0].out);
}

// A Pascal file that no longer fits, or none at all: said once, and every message
// passes through unchanged. Memory stays bounded: a megabyte line passes in pieces.
TEST(DocMessages, PassesThroughWhatCannotBePlaced) {
    support::TempDir dir;
    write_program(dir);
    const std::string in = "prog.pas(2,13) Error: a\nprog.pas(2,20) Error: b\n";
    dir.write("prog.pas", dir.read("prog.pas") + "x");
    MessagesRun stale = run_messages(dir, {"--messages", "prog"}, in);
    EXPECT_EQ(stale.exit_code, 2);
    EXPECT_EQ(support::utf8(stale.console),
              "! Pascal-файл prog.pas не соответствует ZAQ-файлу prog.zaq: rvorpex записал бы "
              "его сейчас иначе\n" +
                  in);

    fs::remove(dir.path() / "prog.pas");
    MessagesRun missing = run_messages(dir, {"--messages", "prog"}, in);
    EXPECT_EQ(missing.exit_code, 3);
    EXPECT_EQ(support::utf8(missing.console), "! Нет Pascal-файла prog.pas\n" + in);

    write_program(dir);
    const std::string megabyte(1 << 20, 'x');
    const std::string long_in = "prog.pas(2,13) Error: " + megabyte + "\n" + megabyte +
                                "\nprog.pas(2,13) Error: \"njetakoj\"\n" + megabyte;
    MessagesRun r = run_messages(dir, {"--messages", "prog"}, long_in);
    EXPECT_EQ(r.exit_code, 0);
    std::size_t at = long_in.find("prog.pas(2,13) Error: \"");
    EXPECT_EQ(support::utf8(r.console),
              long_in.substr(0, at) + "prog.zaq:10:1: Error: \"нетакой\" (модуль 2 <Печать>)\n" +
                  megabyte);
}
