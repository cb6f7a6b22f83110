// Name and text memory: the chopped form and its conflicts, the
// definition cases of identifier lookup, the string pool file with its check sum,
// the tree of module names, and every table's capacity at its exact bound.
#include <gtest/gtest.h>

#include <cstring>

#include "charset/charset.h"
#include "diagnostics/diagnostics.h"
#include "memory/memory.h"
#include "support.h"
#include "tables.h"

using namespace tables;
using support::cp866;

namespace {

// ---------------------------------------------------------------- chopped form

// Enters `token` (CP866) into fresh tables and returns the chopped form it got.
std::string chopped(const std::string& token) {
    memory::reset();
    memory::ID_LOOKUP(reinterpret_cast<const charset::ASCII_CODE*>(token.data()),
                      static_cast<int>(token.size()), 0, memory::ORDINARY_ILK);
    return reinterpret_cast<const char*>(memory::CHOPPED_ID);
}

TEST(ChoppedForm, TakesFifteenCapitalLettersAfterTransliteration) {
    struct Case {
        std::string token, form;
    } cases[] = {
        {"abc", "ABC"},
        {"a_1", "A_1"},
        {cp866("ёлка"), "JOLKA"},
        {cp866("объём"), "OB_JOM"},
        {cp866("Щука"), "XUKA"},
        {cp866("x1Я"), "X1JA"},
        {"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"},
        // A two-letter form cut at the fifteenth letter keeps only its first letter.
        {cp866("abcdefghijklmnч"), "ABCDEFGHIJKLMNC"},
        {cp866("abcdefghijklmч"), "ABCDEFGHIJKLMCH"},
        {cp866("чччччччч"), "CHCHCHCHCHCHCHC"},
        // An upper-half byte that transliteration leaves alone is lowered by 32 too.
        {"a\xB0", "A\x90"},
    };
    for (const Case& c : cases) EXPECT_EQ(chopped(c.token), c.form) << support::utf8(c.token);
}

// ---------------------------------------------------------------- conflicts

TEST(Conflicts, AreReportedForIdentifiersWrittenAlike) {
    struct Case {
        const char* source;
        const char* older; // the name the message gives
    } cases[] = {
        {"@ @p dom Dom", "dom"},
        {"@ @p dom дом", "dom"},
        {"@ @p дом dom", "дом"},
        {"@ @p abcdefghijklmnoX abcdefghijklmnoY", "abcdefghijklmnoX"},
        {"@ @p abcdefghijklmnч abcdefghijklmnc", "abcdefghijklmnч"},
        // A one-letter identifier written with two Latin letters: at the later place.
        {"@ @p ja я", "ja"},
        {"@ @p я ja", "я"},
        {"@ @p Ч ch", "Ч"},
        {"@ @p JO ё", "JO"},
        {"@ @p йа Я", "йа"},
        {"@ @p e Е je", "Е"},
    };
    for (const Case& c : cases) {
        auto r = run(c.source);
        std::string message = std::string("! Имя не согласовано с ") + c.older;
        EXPECT_NE(r.console_utf8().find(located(message, 1, c.source, "")), std::string::npos)
            << r.console_utf8();
        EXPECT_EQ(r.exit_code, diagnostics::HISTORY_ERROR);
    }
}

TEST(Conflicts, AreNotReportedForOneLetterOrDifferentIdentifiers) {
    // dom and dommz share their chopped hash: the longer name has more letters that count.
    for (const char* source :
         {"@ @p х h", "@ @p X x", "@ @p я Я", "@ @p я jab", "@ @p ч c", "@ @d ja==5\n@p я",
          "@ @p я\n@ @d ja==5", "@ @p dom dome", "@ @p dom dommz", "@ @p dommz dom",
          "@ @p abcdefghijklmn abcdefghijklmno"}) {
        auto r = run(source);
        EXPECT_EQ(r.console_utf8().find("! Имя не согласовано"), std::string::npos) << source;
    }
}

TEST(Conflicts, ReportOnlyTheFirstOlderName) {
    auto r = run("@ @p dom Dom DOM");
    std::string console = r.console_utf8();
    EXPECT_EQ(occurrences(console, "! Имя не согласовано с dom."), 1);
    EXPECT_EQ(occurrences(console, "! Имя не согласовано с Dom."), 1);
}

TEST(Conflicts, OfAOneLetterIdentifierAreReportedOncePerPairAndOncePerPlace) {
    struct Case {
        const char* source;
        int reports;
    } cases[] = {
        {"@ @p ja я я ja", 1}, {"@ @p я ja я", 1}, {"@ @p ja я Я", 2}, // two pairs
        {"@ @p я Я ja", 1},  // one place, the letter met first
        {"@ @p ja JA я", 2}, // JA against ja, then я against the newer JA
        {"@ @p я ja JA", 2}, // JA is reported against ja only
    };
    for (const Case& c : cases) {
        auto r = run(c.source);
        EXPECT_EQ(occurrences(r.console_utf8(), "! Имя не согласовано с "), c.reports) << c.source;
    }
    EXPECT_EQ(occurrences(run("@ @p я Я ja").console_utf8(), "с я."), 1);
    EXPECT_EQ(occurrences(run("@ @p ja JA я").console_utf8(), "с JA."), 1);
}

// ---------------------------------------------------------------- definitions

// The names in every chopped chain, in chain order.
std::vector<std::string> chopped_chains() {
    std::vector<std::string> names;
    for (int h = 0; h < memory::HASH_SIZE; ++h)
        for (NAME_POINTER q = memory::CHOP_HASH[h]; q != 0; q = memory::EQUIV[q])
            names.push_back(name_of(q));
    return names;
}

TEST(Definitions, TakeTheNameOutOfItsChoppedChain) {
    struct Case {
        const char* defined;
        std::vector<std::string> left;
    } cases[] = {
        {"DOM", {"Dom", "dom"}}, // the head of the chain
        {"Dom", {"DOM", "dom"}}, // the middle
        {"dom", {"DOM", "Dom"}}, // the end
    };
    for (const Case& c : cases) {
        run(std::string("@ @p dom Dom DOM\n@ @d ") + c.defined + "==1");
        EXPECT_EQ(chopped_chains(), c.left) << c.defined;
        EXPECT_EQ(memory::ILK[find_name(c.defined)], memory::SIMPLE_MACRO_ILK);
    }
}

TEST(Definitions, OfAnIdentifierUsedBeforeAreNotConflictsLater) {
    auto r = run("@ @p dom\n@ @d dom==x\n@ @p Dom");
    EXPECT_EQ(r.console_utf8().find("! Имя не согласовано"), std::string::npos);
    EXPECT_EQ(r.console_utf8().find("! Этот идентификатор"), std::string::npos);
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN);
}

TEST(Definitions, ReportANumericNameUsedBefore) {
    auto r = run("@ @p dom\n@ @d dom=1\n@ @p Dom");
    EXPECT_NE(
        r.console_utf8().find(located("! Этот идентификатор уже появлялся", 2, "@ @d dom=", "1")),
        std::string::npos)
        << r.console_utf8();
    NAME_POINTER dom = find_name("dom");
    EXPECT_EQ(memory::ILK[dom], memory::NUMERIC_ILK);
    EXPECT_EQ(memory::EQUIV[dom], 32768 + 1);
    EXPECT_EQ(r.console_utf8().find("! Имя не согласовано"), std::string::npos);
}

TEST(Definitions, ReportANameDefinedBeforeAndKeepTheNewDefinition) {
    struct Case {
        const char* source;
        int line;
        const char* scanned;
        const char* rest;
    } cases[] = {
        {"@ @d ab==1\n@ @d ab==2", 2, "@ @d ab==", "2"},
        {"@ @d ab=1\n@ @d ab==2", 2, "@ @d ab==", "2"},
        {"@ @d ab==1 @d ab(#)==2", 1, "@ @d ab==1 @d ab(#)==", "2"},
    };
    for (const Case& c : cases) {
        auto r = run(c.source);
        EXPECT_NE(r.console_utf8().find(
                      located("! Этот идентификатор определён раньше", c.line, c.scanned, c.rest)),
                  std::string::npos)
            << r.console_utf8();
        EXPECT_EQ(macro_body("ab"), chars("2"));
    }
    run("@ @d ab==1 @d ab=2");
    EXPECT_EQ(memory::ILK[find_name("ab")], memory::NUMERIC_ILK);
    EXPECT_EQ(memory::EQUIV[find_name("ab")], 32768 + 2);
}

// ---------------------------------------------------------------- strings and the pool

// The lines of a source that fit the line buffer: words separated by blanks.
std::string in_lines(const std::vector<std::string>& words, std::size_t width = 140) {
    std::string text, line;
    for (const std::string& w : words) {
        if (!line.empty() && line.size() + 1 + w.size() > width) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    return text + line + "\n";
}

std::string crlf_lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

TEST(StringPool, WritesEachStringOnceWithItsLengthAndTheCheckSum) {
    std::string long_string;
    for (int k = 0; k < 10; ++k) long_string += "0123456789";
    long_string += "abcde"; // 105 characters
    support::TempDir dir;
    auto r = support::run_source(
        dir, "@ @p x := \"ab\"; y := \"\"; z := \"say \"\"hi\"\"\"; t := \"ab\";\n"
             "w := \"a@@b\"; v := \"a@b\"; u := \"Привет\";\n"
             "c := \"a\"; d := \"\"\"\"; e := \"@@\";\n"
             "s := \"" +
                 long_string + "\";\n");
    EXPECT_EQ(dir.read("prog.pool"),
              crlf_lines({"02ab", "00", "08say \"hi\"", "03a@b", "03a@b", "06" + cp866("Привет"),
                          ":5" + long_string, "*690499213"}));
    std::string console = r.console_utf8();
    EXPECT_NE(console.find("\n7 строк записано в файл строкового пула.\n"), std::string::npos);
    EXPECT_NE(console.find(located("! Предварительно обрабатываемая строка слишком длинна", 4,
                                   "s := \"" + long_string + "\"", ";")),
              std::string::npos)
        << console;
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_ERROR);

    // Strings are numbered from 256 in order of first appearance; a string met again
    // shares its entry; a one-character string stands for its character's code.
    EXPECT_EQ(memory::EQUIV[find_name("\"ab")], 32768 + 256);
    EXPECT_EQ(memory::EQUIV[find_name("\"")], 32768 + 257);
    EXPECT_EQ(memory::EQUIV[find_name("\"a@b")], 32768 + 260);
    EXPECT_EQ(memory::EQUIV[find_name("\"a")], 32768 + 'a');
    EXPECT_EQ(memory::EQUIV[find_name("\"\"\"")], 32768 + '"');
    EXPECT_EQ(memory::EQUIV[find_name("\"@@")], 32768 + '@');
    EXPECT_EQ(memory::ILK[find_name("\"ab")], memory::NUMERIC_ILK);
    EXPECT_EQ(memory::STRING_PTR, 256 + 7);
}

TEST(StringPool, NumbersMoreThan3744StringsWithoutAMessage) {
    std::vector<std::string> words = {"@", "@p"};
    for (int k = 1; k <= 3745; ++k) words.push_back("\"s" + std::to_string(k) + "\",");
    support::TempDir dir;
    auto r = support::run_source(dir, in_lines(words));
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN) << r.console_utf8().substr(0, 1000);
    EXPECT_EQ(memory::STRING_PTR, 256 + 3745);
    EXPECT_EQ(memory::EQUIV[find_name("\"s3745")], 32768 + 256 + 3744);
    EXPECT_EQ(occurrences(dir.read("prog.pool"), "\r\n"), 3746);
}

TEST(StringPool, IsDeletedWhenOnlyOneCharacterStringsWereMet) {
    support::TempDir dir;
    auto r = support::run_source(dir, "@ @p x := \"a\" + \"\"\"\" + \"@@\";");
    EXPECT_FALSE(dir.exists("prog.pool"));
    EXPECT_EQ(r.console_utf8().find("строк записано"), std::string::npos);
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN);
}

TEST(StringPool, CheckSumLineHasNineDigits) {
    support::TempDir dir;
    ASSERT_TRUE(memory::POOL.create(dir.file("sum.pool")));
    memory::POOL_CHECK_SUM = 12345;
    memory::write_check_sum_line();
    memory::POOL.close();
    EXPECT_EQ(dir.read("sum.pool"), "*000012345\r\n");
}

// ---------------------------------------------------------------- module names

TEST(ModuleNames, FormATreeOrderedByBytes) {
    auto r = run("@ @<b@>=x\n@ @<a@>=y\n@ @<c@>=z\n@ @<b@>=w\n@ @<Б@>=v\n@ @<B@>=u");
    NAME_POINTER a = find_name("a"), b = find_name("b"), c = find_name("c");
    NAME_POINTER cyr = find_name("Б"), capital = find_name("B");
    EXPECT_EQ(memory::ILK[0], b);
    EXPECT_EQ(memory::LINK[b], a);
    EXPECT_EQ(memory::ILK[b], c);
    EXPECT_EQ(memory::LINK[a], capital); // "B" is less than "a"
    EXPECT_EQ(memory::ILK[c], cyr);      // upper-half bytes come after all ASCII
    EXPECT_EQ(memory::NAME_PTR, 6);      // the second "b" entered nothing
    EXPECT_EQ(chain(memory::EQUIV[b]).size(), 2u);
    EXPECT_TRUE(no_errors(r)) << r.console_utf8();
}

TEST(ModuleNames, FoldBlanksAndKeepAtSignPairs) {
    auto r = run("@ @<  Print   it  @>= a\n@ @<Print\n   it@>+= b\n@ @<a@@b @x@>= c");
    EXPECT_TRUE(no_errors(r)) << r.console_utf8();
    EXPECT_EQ(chain(memory::EQUIV[find_name("Print it")]).size(), 2u);
    EXPECT_NE(find_name("a@@b @x"), 0);
    EXPECT_EQ(memory::NAME_PTR, 3);
}

TEST(ModuleNames, ReportNamesThatArePrefixesOfNamesOnTheirPath) {
    for (const char* source : {"@ @<ab@>=x\n@ @<abc@>=y", "@ @<abc@>=x\n@ @<ab@>=y"}) {
        auto r = run(source);
        std::string second = std::string(source).substr(std::string(source).find('\n') + 1);
        EXPECT_NE(r.console_utf8().find(located("! Несовместимые имена разделов", 2,
                                                second.substr(0, second.size() - 2), "=y")),
                  std::string::npos)
            << r.console_utf8();
        EXPECT_EQ(memory::NAME_PTR, 2); // nothing entered
        // The text goes to the unnamed module.
        EXPECT_EQ(text_bytes(memory::TEXT_LINK[0]), Bytes({208, 2, 'y'}));
    }
}

// Looks `name` up in the module tree as the scanner would, outside a run.
NAME_POINTER lookup_module(std::string_view name) {
    std::memcpy(&memory::MOD_TEXT[1], name.data(), name.size());
    return memory::MOD_LOOKUP(static_cast<charset::SIXTEEN_BITS>(name.size()));
}

TEST(ModuleNames, AcceptAPrefixOffTheSearchPath) {
    // Lookups alone cannot give the tree abb with ab on its left (one is a prefix of
    // the other), so ab is entered as a root of its own and then hung under abb.
    memory::reset();
    diagnostics::HISTORY = diagnostics::HISTORY_CLEAN;
    NAME_POINTER abb = lookup_module("abb");
    memory::ILK[0] = 0;
    NAME_POINTER ab = lookup_module("ab");
    memory::ILK[0] = abb;
    memory::LINK[abb] = ab;
    NAME_POINTER abc = lookup_module("abc");
    EXPECT_EQ(abc, 3);
    EXPECT_EQ(memory::ILK[abb], abc);
    EXPECT_EQ(diagnostics::HISTORY, diagnostics::HISTORY_CLEAN);
    EXPECT_EQ(lookup_module("abc"), abc);
    EXPECT_EQ(memory::NAME_PTR, 4);
}

TEST(ModuleNames, ResolveAbbreviations) {
    struct Case {
        const char* source;
        const char* found;   // the module that gets the last text; "" for the unnamed one
        const char* message; // "" for none
        const char* scanned;
    } cases[] = {
        {"@ @<abcdef@>=x\n@ @<abc...@>=y", "abcdef", "", ""},
        {"@ @<abc@>=x\n@ @<abd@>=x\n@ @<ab...@>=y", "abd", "! Неоднозначный префикс",
         "@ @<ab...@>"},
        // Each match replaces the one resume place: abz, right of the root, is never seen.
        {"@ @<abm@>=x\n@ @<abc@>=x\n@ @<abz@>=x\n@ @<ab...@>=y", "abc", "! Неоднозначный префикс",
         "@ @<ab...@>"},
        // A name shorter than the abbreviation's beginning is no match.
        {"@ @<ab@>=x\n@ @<abcd...@>=y", "", "! Нет подходящего имени", "@ @<abcd...@>"},
        {"@ @<Print@>=x\n@ @<Print totals...@>=y", "", "! Нет подходящего имени",
         "@ @<Print totals...@>"},
        {"@ @<ab@>=x\n@ @<xyz...@>=y", "", "! Нет подходящего имени", "@ @<xyz...@>"},
        {"@ @<Print@>=x\n@ @<print...@>=y", "", "! Нет подходящего имени", "@ @<print...@>"},
    };
    for (const Case& c : cases) {
        auto r = run(c.source);
        std::string console = r.console_utf8();
        int lines = occurrences(c.source, "\n") + 1;
        if (*c.message) {
            EXPECT_NE(console.find(located(c.message, lines, c.scanned, "=y")), std::string::npos)
                << console;
        } else {
            EXPECT_TRUE(no_errors(r)) << console;
        }
        TEXT_POINTER first = *c.found ? memory::EQUIV[find_name(c.found)] : memory::TEXT_LINK[0];
        EXPECT_EQ(text_bytes(chain(first).back()), Bytes({208, lines, 'y'})) << c.source;
        EXPECT_EQ(find_name("xyz"), 0);
    }
}

TEST(ModuleNames, AbbreviationOfANameGivenLaterFindsNothing) {
    auto r = run("@ @p @<Pr...@>\n@ @<Print@>=y");
    EXPECT_NE(r.console_utf8().find(located("! Нет подходящего имени", 1, "@ @p @<Pr...@>", "")),
              std::string::npos)
        << r.console_utf8();
    EXPECT_EQ(text_bytes(memory::TEXT_LINK[0]), Bytes({208, 1}) + module_ref(0));
}

// ---------------------------------------------------------------- capacities

std::string numbered(const char* stem, int n, std::size_t length = 0) {
    std::string s = std::to_string(n);
    s = stem + std::string(4 - s.size(), '0') + s;
    if (s.size() < length) s += std::string(length - s.size(), 'x');
    return s;
}

// n plus signs, one token byte each, as words of at most 100.
std::vector<std::string> pluses(int n) {
    std::vector<std::string> words;
    for (; n > 0; n -= 100)
        words.push_back(std::string(static_cast<std::size_t>(std::min(n, 100)), '+'));
    return words;
}

// A fatal end for a full table: the message, the count line, the pool file's last
// line, the final message and exit code 3.
void expect_fatal_end(const support::RunResult& r, const support::TempDir& dir, const char* table) {
    std::string console = r.console_utf8();
    EXPECT_EQ(r.exit_code, diagnostics::HISTORY_FATAL);
    EXPECT_NE(console.find(std::string("\n! Простите, вместимость ") + table + " превышена. (стр."),
              std::string::npos)
        << console.substr(0, 2000);
    EXPECT_NE(console.find("\n1 строк записано в файл строкового пула.\n"
                           "(Это была фатальная ошибка, мой друг.)\n"),
              std::string::npos);
    EXPECT_EQ(dir.read("prog.pool"), "02ab\r\n*002513572\r\n");
}

TEST(Capacity, NameTableHolds3998Entries) {
    // Entry 1 is the string, then one entry per identifier; the last word makes one more.
    for (const char* last : {"zz", "@<last@>"}) {
        for (int identifiers : {3996, 3997}) {
            std::vector<std::string> words = {"@", "@p", "\"ab\""};
            for (int k = 1; k <= identifiers; ++k) words.push_back(numbered("i", k));
            words.push_back(last);
            support::TempDir dir;
            auto r = support::run_source(dir, in_lines(words));
            if (identifiers == 3996) {
                EXPECT_EQ(memory::NAME_PTR, 3999) << last;
                EXPECT_NE(r.exit_code, diagnostics::HISTORY_FATAL) << last;
            } else {
                expect_fatal_end(r, dir, "имён");
            }
        }
    }
}

TEST(Capacity, ByteMemoryHolds45000BytesPerSegment) {
    // Identifiers of 100 bytes; the string is entry 2, in the other segment. Entries
    // 1, 3, ..., 899 fill segment 1 with 450 names.
    for (std::size_t last_length : {100, 101}) {
        std::vector<std::string> words = {"@", "@p", numbered("b", 1, 100), "\"ab\""};
        for (int k = 3; k <= 899; ++k)
            words.push_back(numbered("b", k, k == 899 ? last_length : 100));
        support::TempDir dir;
        auto r = support::run_source(dir, in_lines(words, 100));
        if (last_length == 100) {
            EXPECT_EQ(memory::BYTE_PTR[1], 45000);
            EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN) << r.console_utf8();
        } else {
            expect_fatal_end(r, dir, "памяти байтов");
        }
    }
}

TEST(Capacity, TextTableHolds1997Texts) {
    for (int macros : {1996, 1997}) {
        std::string source = "@ @d m0000==\"ab\"\n";
        for (int k = 1; k < macros; ++k) source += "@d " + numbered("m", k) + "==1\n";
        source += "@p x\n";
        support::TempDir dir;
        auto r = support::run_source(dir, source);
        if (macros == 1996) {
            EXPECT_EQ(memory::TEXT_PTR, 1998);
            EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN) << r.console_utf8();
        } else {
            expect_fatal_end(r, dir, "памяти текстов");
        }
    }
}

TEST(Capacity, TokenMemoryTakesSingleBytesUpTo49999) {
    // Text 1 lies in segment 1: the string's two bytes, then the pluses.
    struct Case {
        int pluses;
        const char* tail;
        int filled; // 0: the run ends fatally
    } cases[] = {
        {49997, "", 49999},
        {49998, "", 0},
        {49996, "я", 50000}, // a literal character is stored as a pair after one test
        {49997, "я", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"@", "@d", "tt==\"ab\""};
        for (const std::string& w : pluses(c.pluses)) words.push_back(w);
        words.push_back(c.tail);
        words.push_back("@p x");
        support::TempDir dir;
        auto r = support::run_source(dir, in_lines(words));
        if (c.filled) {
            EXPECT_EQ(memory::TOK_PTR[1], c.filled);
            EXPECT_EQ(r.exit_code, diagnostics::HISTORY_CLEAN) << r.console_utf8().substr(0, 2000);
        } else {
            expect_fatal_end(r, dir, "памяти лексем");
        }
    }
}

TEST(Capacity, TokenMemoryTakesAPairUpTo50000) {
    // Text 4, in segment 1 again, is the Pascal part: only its module-number marker.
    for (int pluses_count : {49996, 49997}) {
        std::vector<std::string> words = {"@", "@d", "tt==\"ab\""};
        for (const std::string& w : pluses(pluses_count)) words.push_back(w);
        support::TempDir dir;
        auto r = support::run_source(dir, in_lines(words) + "@d uu==1\n@d vv==1\n@p\n");
        if (pluses_count == 49996) {
            EXPECT_EQ(memory::TOK_PTR[1], 50000);
            EXPECT_EQ(text_bytes(4), Bytes({208, 1}));
            EXPECT_NE(r.exit_code, diagnostics::HISTORY_FATAL);
        } else {
            expect_fatal_end(r, dir, "памяти лексем");
        }
    }
}

} // namespace
