// The map of positions: every word of the Pascal file, in every example, whole-run
// case and fuzz seed, is traced to a place in the source or change file that spells
// the same word, and every module comment to its module's "@"; a few small
// sources show the places of macros, arguments, change files, "@s" lines, folded
// constants, pool strings and verbatim text. A run with the map gives the same
// outputs as a run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "current/current.h"
#include "memory/memory.h"
#include "output/output.h"
#include "positions/positions.h"
#include "scan/codes.h"
#include "scan/scan.h"
#include "support.h"

namespace fs = std::filesystem;
using positions::Place;

namespace {

// ---------------------------------------------------------------- a run with the map

struct Told {
    positions::WrittenToken token;
    std::vector<positions::UseSite> use_sites;
    std::vector<std::string> macro_names; // of the use sites
};

struct MapRun {
    int exit_code = -1;
    std::string console, pascal;
    std::vector<Told> tokens;
    std::map<std::pair<int, int>, std::size_t> at; // (Pascal line, column) -> token
};

void collect(void* context, const positions::WrittenToken& t) {
    auto& tokens = *static_cast<std::vector<Told>*>(context);
    Told told{t, {t.use_site, t.use_site + t.use_sites}, {}};
    for (const auto& u : told.use_sites) {
        auto name = memory::name_bytes(u.macro);
        told.macro_names.emplace_back(name.begin(), name.end());
    }
    tokens.push_back(told);
}

const std::vector<std::string> ARGS_NUL = {"prog.zaq", "nul", "prog.pas", "prog.pool"};
const std::vector<std::string> ARGS_CHG = {"prog.zaq", "fix.chg", "prog.pas", "prog.pool"};

MapRun run_with_map(const support::TempDir& dir, bool change) {
    auto map = std::make_unique<positions::Map>();
    MapRun out;
    positions::Sink sink{collect, &out.tokens};
    positions::MAP = map.get();
    positions::SINK = &sink;
    auto r = support::run_in(dir, change ? ARGS_CHG : ARGS_NUL);
    positions::MAP = nullptr;
    positions::SINK = nullptr;
    out.exit_code = r.exit_code;
    out.console = r.console;
    out.pascal = dir.read("prog.pas");
    for (std::size_t k = 0; k < out.tokens.size(); ++k) {
        const auto& t = out.tokens[k].token;
        out.at.emplace(std::make_pair(t.pascal_line, t.pascal_column), k);
    }
    return out;
}

// The lines of a file as an editor counts them: LF, CR or CR LF end a line, and a
// Ctrl-Z ends the file.
std::vector<std::string> lines_of(std::string bytes) {
    if (auto z = bytes.find('\x1a'); z != std::string::npos) bytes.resize(z);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        char c = bytes[k];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The reader keeps at most BUF_SIZE - 1 codes of a line; on a line of assembler two
// of them are the "@\\" it puts before the line.
constexpr int KEPT = current::BUF_SIZE - 1;
constexpr int KEPT_IN_ASM = KEPT - 2;

struct Files {
    std::vector<std::string> source, change;
    // The text of a place from its column to the end of its line, as the reader
    // keeps it; "" when none.
    std::string from(const Place& p, int kept = KEPT) const {
        const auto& lines = p.change_file ? change : source;
        if (p.line < 1 || p.line > static_cast<int>(lines.size()) || p.column < 1) return "";
        std::string l = lines[static_cast<std::size_t>(p.line - 1)];
        if (static_cast<int>(l.size()) > kept) l.resize(static_cast<std::size_t>(kept));
        return p.column <= static_cast<int>(l.size())
                   ? l.substr(static_cast<std::size_t>(p.column - 1))
                   : "";
    }
};

// The identifier at the start of s, transliterated and cut as the Pascal file has it.
std::string pascal_spelling(const std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && scan::is_id_char(static_cast<unsigned char>(s[n]))) ++n;
    charset::ASCII_CODE out[output::MAX_ID_LENGTH + 2];
    int k = output::spell_identifier(reinterpret_cast<const charset::ASCII_CODE*>(s.data()),
                                     static_cast<int>(n), out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(k));
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Pascal words are made of what continues an identifier: letters, digits, "_" and
// every code of 128 or more (a Cyrillic letter that is no letter keeps its code).
bool word_char(char c) { return scan::is_id_char(static_cast<unsigned char>(c)); }

// The source text `at` spells the Pascal word: as an identifier, transliterated and
// cut, letter case aside; or, for a word with codes of 128 or more, as verbatim text
// written as it stands.
bool spells(const std::string& at, const std::string& word) {
    if (lower(pascal_spelling(at)) == lower(word)) return true;
    // A character read on its own (in assembler, or where a text is read back as
    // characters) is one token: a letter transliterated, any other code as it is.
    if (!at.empty() && lower(pascal_spelling(at.substr(0, 1))) == lower(word)) return true;
    // Verbatim text that lost its end reads the tokens after it as characters: an
    // identifier or a double-quoted string there is written as its code.
    if (word == std::string(1, static_cast<char>(scan::IDENTIFIER_CODE)) && !at.empty() &&
        (at[0] == '"' || scan::is_id_char(static_cast<unsigned char>(at[0]))))
        return true;
    // There, the end of a module's text is written as the low byte of its code, and
    // stands for the module's "@" as {:n} does.
    if (word == std::string(1, static_cast<char>(scan::MODULE_NUMBER_CODE)) &&
        !at.empty() && at[0] == '@')
        return true;
    bool verbatim = std::any_of(word.begin(), word.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 128; });
    return verbatim && at.compare(0, word.size(), word) == 0;
}

std::string shown(const Place& p) {
    return std::string(p.change_file ? "fix.chg:" : "prog.zaq:") + std::to_string(p.line) + ":" +
           std::to_string(p.column);
}

// ---------------------------------------------------------------- the property

std::vector<std::string> case_dirs() {
    std::vector<std::string> dirs;
    fs::path repo = RVORPEX_SOURCE_DIR;
    for (fs::path root :
         {repo / "examples", fs::path(RVORPEX_SHARED_EXAMPLES_DIR), repo / "tests/cases"})
        if (!root.empty() && fs::exists(root))
            for (const auto& e : fs::directory_iterator(root))
                if (fs::exists(e.path() / "prog.zaq") || fs::exists(e.path() / "prog.zaq.utf8"))
                    dirs.push_back(e.path().string());
    // A fuzz seed is one file: the source, then after a NUL the change file.
    for (const char* target : {"fuzz_run", "fuzz_doc"})
        for (const auto& e : fs::directory_iterator(repo / "fuzz/corpus" / target))
            dirs.push_back(e.path().string());
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

// Copies a case's source and change file, NAME.utf8 as NAME in CP866, or splits a
// fuzz seed; true with a change file.
bool prepare(const fs::path& from, const support::TempDir& dir) {
    if (fs::is_regular_file(from)) {
        std::string bytes = support::read_file(from);
        std::size_t cut = bytes.find('\0');
        dir.write("prog.zaq", bytes.substr(0, cut));
        if (cut == std::string::npos) return false;
        dir.write("fix.chg", bytes.substr(cut + 1));
        return true;
    }
    bool change = false;
    for (const char* name : {"prog.zaq", "fix.chg"}) {
        std::string bytes;
        if (fs::exists(from / name))
            bytes = support::read_file(from / name);
        else if (fs::exists(from / (std::string(name) + ".utf8")))
            bytes = support::cp866(support::read_file(from / (std::string(name) + ".utf8")));
        else
            continue;
        dir.write(name, bytes);
        change = change || std::string(name) == "fix.chg";
    }
    return change;
}

class EveryProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryProgram, TracesEveryWordAndModuleCommentToItsSource) {
    support::TempDir dir;
    bool change = prepare(GetParam(), dir);
    auto plain = support::run_in(dir, change ? ARGS_CHG : ARGS_NUL);
    std::string plain_pascal = dir.read("prog.pas");
    MapRun run = run_with_map(dir, change);
    ASSERT_EQ(run.exit_code, plain.exit_code);
    ASSERT_EQ(run.console, plain.console);
    ASSERT_EQ(run.pascal, plain_pascal);
    // A second run in the same process tells the same tokens: no state survives a run.
    MapRun again = run_with_map(dir, change);
    ASSERT_EQ(again.tokens.size(), run.tokens.size());
    for (std::size_t k = 0; k < run.tokens.size(); ++k) {
        const auto &a = run.tokens[k].token, &b = again.tokens[k].token;
        ASSERT_TRUE(a.pascal_line == b.pascal_line && a.pascal_column == b.pascal_column &&
                    a.spelled.line == b.spelled.line && a.spelled.column == b.spelled.column &&
                    a.module == b.module && a.use_sites == b.use_sites)
            << "token " << k;
    }

    Files files{lines_of(dir.read("prog.zaq")), lines_of(dir.read("fix.chg"))};
    std::vector<std::string> pascal = lines_of(run.pascal);
    const std::regex module_comment(R"([{\[](?::(\d+)|(\d+):)[}\]])");
    for (std::size_t li = 0; li < pascal.size(); ++li) {
        const std::string& l = pascal[li];
        int line = static_cast<int>(li) + 1;
        auto token_at = [&](std::size_t col0) -> const Told* {
            auto it = run.at.find({line, static_cast<int>(col0) + 1});
            return it == run.at.end() ? nullptr : &run.tokens[it->second];
        };
        auto check_word = [&](std::size_t col0, const std::string& word, const Told* t) {
            std::string where = "prog.pas:" + std::to_string(line) + ":" + std::to_string(col0 + 1);
            if (!t) {
                ADD_FAILURE() << where << " " << word << ": no token told";
                return;
            }
            EXPECT_TRUE(spells(files.from(t->token.spelled), word) ||
                        spells(files.from(t->token.spelled, KEPT_IN_ASM), word))
                << where << " " << word << " traced to " << shown(t->token.spelled) << ": "
                << files.from(t->token.spelled);
            // Each macro expansion that led here starts at the macro's name.
            for (std::size_t u = 0; u < t->use_sites.size(); ++u) {
                std::string at = files.from(t->use_sites[u].place);
                const std::string& name = t->macro_names[u];
                EXPECT_TRUE(at.compare(0, name.size(), name) == 0 &&
                            (at.size() == name.size() ||
                             !scan::is_id_char(static_cast<unsigned char>(at[name.size()]))))
                    << where << " use site " << u << " at " << shown(t->use_sites[u].place)
                    << " does not name " << name << ": " << at;
            }
        };
        for (std::size_t k = 0; k < l.size(); ++k) {
            if (l[k] == '\'') { // a Pascal string is one token: its words are not
                std::size_t end = l.find('\'', k + 1);
                k = end == std::string::npos ? l.size() : end;
                continue;
            }
            bool starts = word_char(l[k]) && !std::isdigit(static_cast<unsigned char>(l[k])) &&
                          (k == 0 || !word_char(l[k - 1]));
            if (!starts) continue;
            std::size_t e = k;
            while (e < l.size() && word_char(l[e])) ++e;
            // A word may hold several tokens written together (an identifier and
            // verbatim text glued to it): each runs up to the next one told.
            for (std::size_t b = k; b < e;) {
                auto next = run.at.upper_bound({line, static_cast<int>(b) + 1});
                std::size_t piece_end = e;
                if (next != run.at.end() && next->first.first == line &&
                    static_cast<std::size_t>(next->first.second - 1) < e)
                    piece_end = static_cast<std::size_t>(next->first.second - 1);
                check_word(b, l.substr(b, piece_end - b), token_at(b));
                b = piece_end;
            }
            k = e - 1;
        }
        for (auto m = std::sregex_iterator(l.begin(), l.end(), module_comment);
             m != std::sregex_iterator(); ++m) {
            std::size_t col0 = static_cast<std::size_t>(m->position());
            std::string where = "prog.pas:" + std::to_string(line) + ":" + std::to_string(col0 + 1);
            const Told* t = token_at(col0);
            if (!t) {
                ADD_FAILURE() << where << ": no token told for " << m->str();
                continue;
            }
            int n = std::stoi((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
            EXPECT_EQ(t->token.module, n) << where;
            std::string at = files.from(t->token.spelled);
            EXPECT_TRUE(at == "@" || (at.size() >= 2 && at[0] == '@' &&
                                      (at[1] == ' ' || at[1] == '*' || at[1] == '\t')))
                << where << " " << m->str() << " traced to " << shown(t->token.spelled) << ": "
                << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram, ::testing::ValuesIn(case_dirs()),
                         [](const auto& info) {
                             fs::path p = info.param;
                             std::string n =
                                 p.parent_path().filename().string() + "_" + p.filename().string();
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// ---------------------------------------------------------------- focused rows

struct Row {
    const char* what;
    std::string source, change; // UTF-8; no change file when empty
    std::string pascal;         // the Pascal text whose first token is looked at
    Place spelled;
    int module;
    std::vector<Place> use_sites; // innermost first
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

Place src(int line, int column) { return {line, column, false}; }
Place chg(int line, int column) { return {line, column, true}; }

// A string constant and verbatim text glued to it make one flush write three lines:
// "...'+", "#13#10+" and "#9vvv...xyz".
const std::string MULTI_LINE_FLUSH = "@ @p begin x := '" + std::string(40, 'a') +
                                     "'#13#10#9@&@=" + std::string(67, 'v') + "xyz@> end.\n";

class Origin : public ::testing::TestWithParam<Row> {};

TEST_P(Origin, IsThePlaceThatSpellsTheToken) {
    const Row& row = GetParam();
    support::TempDir dir;
    dir.write("prog.zaq", support::cp866(row.source));
    if (!row.change.empty()) dir.write("fix.chg", support::cp866(row.change));
    MapRun run = run_with_map(dir, !row.change.empty());
    std::vector<std::string> pascal = lines_of(run.pascal);
    const Told* found = nullptr;
    for (std::size_t li = 0; li < pascal.size() && !found; ++li) {
        std::size_t col0 = pascal[li].find(row.pascal);
        if (col0 == std::string::npos) continue;
        auto it = run.at.find({static_cast<int>(li) + 1, static_cast<int>(col0) + 1});
        ASSERT_NE(it, run.at.end()) << "no token at " << row.pascal << " in\n" << run.pascal;
        found = &run.tokens[it->second];
    }
    ASSERT_TRUE(found) << row.pascal << " is not in\n" << run.pascal;
    auto same = [](const Place& a, const Place& b) {
        return a.line == b.line && a.column == b.column && a.change_file == b.change_file;
    };
    EXPECT_TRUE(same(found->token.spelled, row.spelled))
        << shown(found->token.spelled) << " instead of " << shown(row.spelled);
    EXPECT_EQ(found->token.module, row.module);
    ASSERT_EQ(found->use_sites.size(), row.use_sites.size());
    for (std::size_t k = 0; k < row.use_sites.size(); ++k)
        EXPECT_TRUE(same(found->use_sites[k].place, row.use_sites[k]))
            << "use site " << k << ": " << shown(found->use_sites[k].place) << " instead of "
            << shown(row.use_sites[k]);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Origin,
    ::testing::Values(
        Row{"a macro inside a macro: the use sites, innermost first",
            "@ @d inner == alpha\n@d outer == (inner)\n@p program p; begin outer end.\n",
            "",
            "alpha",
            src(1, 15),
            1,
            {src(2, 14), src(3, 21)}},
        Row{"a parameter's argument is spelled at the use site",
            "@ @d sq(#) == (#*#)\n@p program p; begin x:=sq(beta) end.\n",
            "",
            "beta",
            src(2, 27),
            1,
            {}},
        Row{"the body of a macro with a parameter",
            "@ @d sq(#) == (#*#)\n@p program p; begin x:=sq(beta) end.\n",
            "",
            "(beta",
            src(1, 15),
            1,
            {src(2, 24)}},
        Row{"a macro named in an argument",
            "@ @d sq(#) == (#*#)\n@d gamma == delta\n@p program p; begin x:=sq(gamma) end.\n",
            "",
            "delta",
            src(2, 13),
            1,
            {src(3, 27)}},
        Row{"a line of the change file",
            "@ @p program p;\nbegin old end.\n",
            "@x\nbegin old end.\n@y\nbegin\n  fresh end.\n@z\n",
            "fresh",
            chg(5, 3),
            1,
            {}},
        Row{"a dropped @s line of the change file counts there",
            "@ @p program p;\nbegin old end.\n",
            "@x\nbegin old end.\n@y\n@s note\nbegin fresh end.\n@z\n",
            "fresh",
            chg(5, 7),
            1,
            {}},
        Row{"dropped @s lines still count as lines",
            "@s one\n@s two\n@ @p program p; begin zeta end.\n",
            "",
            "zeta",
            src(3, 23),
            1,
            {}},
        Row{"a folded constant is its first operand",
            "@ @d nn=5\n@p program p; begin x:=nn+1 end.\n",
            "",
            "6",
            src(2, 24),
            1,
            {}},
        Row{"a constant after a word is placed at its digits, not the blank before",
            "@ @d nn=5\n@p program p; begin case x of nn: y end.\n",
            "",
            "5:",
            src(2, 31),
            1,
            {}},
        Row{"a pool number is its string",
            "@ @p program p; begin x:=\"hello\" end.\n",
            "",
            "256",
            src(1, 26),
            1,
            {}},
        Row{"each character of verbatim text",
            "@ @p program p; begin @=ab{cd}@> end.\n",
            "",
            "cd}",
            src(1, 28),
            1,
            {}},
        Row{"a module comment is the module's @",
            "@ @p program p; begin @<Name@> end.\n\n@* Named. @<Name@>=x:=1;\n",
            "",
            "{2:}",
            src(3, 1),
            2,
            {}},
        Row{"the named module is the one at the outermost use site",
            "@ @p program p; begin @<Name@> end.\n@ @d mm == omega\n@<Name@>=mm;\n",
            "",
            "omega",
            src(2, 12),
            2,
            {src(3, 10)}},
        Row{"assembler lines: columns of the line, not of the buffer",
            "@ @a\n  mov ax, bx\n",
            "",
            "mov",
            src(2, 3),
            1,
            {}},
        Row{"a tab counts one column",
            "@ @p program p; begin\n\t\tkappa end.\n",
            "",
            "kappa",
            src(2, 3),
            1,
            {}},
        Row{"the part after a line ended with \"+\" at a joint of a constant",
            MULTI_LINE_FLUSH,
            "",
            "#13#10+",
            src(1, 59),
            1,
            {}},
        Row{"the end of the last of several lines written at once",
            MULTI_LINE_FLUSH,
            "",
            "xyz",
            src(1, 138),
            1,
            {}},
        Row{"a negative constant written apart before and",
            "@ @d nn=-5\n@p begin x:=10-nn and 3 end.\n",
            "",
            "-(-5)and",
            src(2, 16),
            1,
            {}},
        Row{"a sum past 32 bits: the second value at its own number",
            "@ @p begin w:=2000000000+2000000000 end.\n",
            "",
            "+2000000000",
            src(1, 26),
            1,
            {}},
        Row{"a third value after two written apart folds into the second",
            "@ @d seven=7\n@p begin w:=2000000000+2000000000 seven end.\n",
            "",
            "+2000000007",
            src(2, 24),
            1,
            {}}));

} // namespace
