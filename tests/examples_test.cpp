// The shared example programs and our own: the Pascal and pool files they give
// must be exactly the expected ones, and a second run in the same process must
// give the same bytes again (no state survives a run).
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace fs = std::filesystem;
using support::read_file;

namespace {

std::vector<std::string> example_dirs() {
    std::vector<std::string> dirs;
    for (fs::path root :
         {fs::path(RVORPEX_SHARED_EXAMPLES_DIR), fs::path(RVORPEX_SOURCE_DIR) / "examples"})
        if (!root.empty() && fs::exists(root))
            for (const auto& e : fs::directory_iterator(root))
                if (e.is_directory() && fs::exists(e.path() / "prog.zaq") &&
                    fs::exists(e.path() / "expected.pas"))
                    dirs.push_back(e.path().string());
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, GivesExpectedPascalAndPool) {
    fs::path src = GetParam();
    support::TempDir dir;
    dir.write("prog.zaq", read_file(src / "prog.zaq"));
    bool change = fs::exists(src / "fix.chg");
    if (change) dir.write("fix.chg", read_file(src / "fix.chg"));
    for (int round = 0; round < 2; ++round) {
        auto r =
            support::run_in(dir, {"prog.zaq", change ? "fix.chg" : "nul", "prog.pas", "prog.pool"});
        EXPECT_EQ(r.exit_code, 0) << r.console_utf8();
        EXPECT_EQ(dir.read("prog.pas"), read_file(src / "expected.pas"));
        if (fs::exists(src / "expected.pool")) {
            EXPECT_EQ(dir.read("prog.pool"), read_file(src / "expected.pool"));
        } else {
            EXPECT_FALSE(dir.exists("prog.pool"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(example_dirs()),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).filename().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

} // namespace
