// Whole-run cases: each folder under tests/cases holds a source (prog.zaq, or
// prog.zaq.utf8 written out in CP866), maybe a change file (fix.chg or
// fix.chg.utf8), and what the run must give: expected.console (UTF-8),
// expected.exit, and where present expected.pas and expected.pool. Without
// expected.pool the run must leave no pool file. An optional file `args` holds
// the command-line arguments, one a line; `stdin` holds what is typed. Any other
// file is an input too, copied beside the source before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support.h"

namespace fs = std::filesystem;
using support::read_file;

namespace {

fs::path cases_dir() { return fs::path(RVORPEX_SOURCE_DIR) / "tests" / "cases"; }

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    if (fs::exists(cases_dir()))
        for (const auto& e : fs::directory_iterator(cases_dir()))
            if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Copies the inputs of a case into `dir`, as tests/cases.sh prepares them: every file
// but args, stdin and expected.*, and NAME.utf8 as NAME in CP866. Files beside the
// source stand for what a folder holds before the run, old outputs included.
void copy_inputs(const fs::path& src, const support::TempDir& dir) {
    for (const auto& e : fs::directory_iterator(src)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "args" || name == "stdin" ||
            name.rfind("expected.", 0) == 0)
            continue;
        const std::string utf8 = ".utf8";
        bool text = name.size() > utf8.size() &&
                    name.compare(name.size() - utf8.size(), utf8.size(), utf8) == 0;
        if (text)
            dir.write(name.substr(0, name.size() - utf8.size()),
                      support::cp866(read_file(e.path())));
        else
            dir.write(name, read_file(e.path()));
    }
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, GivesItsFilesConsoleAndExitCode) {
    fs::path src = cases_dir() / GetParam();
    support::TempDir dir;
    copy_inputs(src, dir);
    bool change = dir.exists("fix.chg");
    std::vector<std::string> args = {"prog.zaq", change ? "fix.chg" : "nul", "prog.pas",
                                     "prog.pool"};
    bool default_args = !fs::exists(src / "args");
    if (!default_args) args = lines_of(read_file(src / "args"));
    auto r = support::run_in(dir, args, read_file(src / "stdin"));

    EXPECT_EQ(r.console_utf8(), read_file(src / "expected.console"));
    EXPECT_EQ(std::to_string(r.exit_code), lines_of(read_file(src / "expected.exit")).at(0));
    if (fs::exists(src / "expected.pas")) {
        EXPECT_EQ(dir.read("prog.pas"), read_file(src / "expected.pas"));
    }
    if (fs::exists(src / "expected.pool")) {
        EXPECT_EQ(dir.read("prog.pool"), read_file(src / "expected.pool"));
    } else if (default_args) {
        EXPECT_FALSE(dir.exists("prog.pool"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_names()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Case);

} // namespace
