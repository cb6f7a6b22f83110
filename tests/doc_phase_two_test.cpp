// rvorpex-doc runs phase two as rvorpex does, without writing a Pascal file: on
// every example, whole-run case and fuzz seed it reports every message that rvorpex
// reports, at the same place, and its exit code is never lower. A runaway expansion
// ends at its bound, at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "doc/run.h"
#include "rvorpex.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

void collect(void* text, const char* bytes, std::size_t count) {
    static_cast<std::string*>(text)->append(bytes, count);
}
std::size_t no_answer(void*, char*, std::size_t) { return 0; }

struct Outcome {
    int exit_code = -1;
    std::string console; // CP866
};

// A source and its change file ("" : none), written into a folder of their own.
struct Input {
    std::string name, source, change;
};

Outcome run_program(bool doc, const support::TempDir& dir, const Input& in) {
    dir.write("prog.zaq", in.source);
    if (!in.change.empty()) dir.write("fix.chg", in.change);
    std::string change = in.change.empty() ? "nul" : "fix.chg";
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Outcome r;
    platform::Console console{collect, no_answer, &r.console};
    r.exit_code = doc ? doc::run({"prog.zaq", change, "-o", "prog.html"}, console)
                      : rvorpex::run({"prog.zaq", change, "prog.pas", "prog.pool"}, console);
    fs::current_path(before);
    return r;
}

// The first lines of the messages of a console, with how often each comes: the
// message and, after it, the line it stands on.
std::map<std::string, int> messages_of(const std::string& console) {
    std::map<std::string, int> found;
    std::size_t at = 0;
    while ((at = console.find("\n!", at)) != std::string::npos) {
        std::size_t end = console.find('\n', at + 1);
        ++found[console.substr(at + 1, end == std::string::npos ? end : end - at - 1)];
        at = end == std::string::npos ? console.size() : end;
    }
    return found;
}

std::vector<Input> inputs() {
    std::vector<Input> all;
    fs::path repo = RVORPEX_SOURCE_DIR;
    for (fs::path root : {repo / "examples", fs::path(RVORPEX_SHARED_EXAMPLES_DIR)})
        if (!root.empty() && fs::exists(root))
            for (const auto& e : fs::directory_iterator(root))
                if (fs::exists(e.path() / "prog.zaq"))
                    all.push_back({e.path().string(), support::read_file(e.path() / "prog.zaq"),
                                   fs::exists(e.path() / "fix.chg")
                                       ? support::read_file(e.path() / "fix.chg")
                                       : std::string()});
    for (const auto& e : fs::directory_iterator(repo / "tests/cases")) {
        fs::path p = e.path() / "prog.zaq.utf8", c = e.path() / "fix.chg.utf8";
        if (fs::exists(p))
            all.push_back({e.path().string(), support::cp866(support::read_file(p)),
                           fs::exists(c) ? support::cp866(support::read_file(c)) : ""});
    }
    // A fuzz seed: the source, then after a NUL the change file.
    for (const char* target : {"fuzz_run", "fuzz_doc"})
        for (const auto& e : fs::directory_iterator(repo / "fuzz/corpus" / target)) {
            std::string bytes = support::read_file(e.path());
            std::size_t cut = bytes.find('\0');
            all.push_back({e.path().string(), bytes.substr(0, cut),
                           cut == std::string::npos ? "" : bytes.substr(cut + 1)});
        }
    std::sort(all.begin(), all.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    return all;
}

TEST(DocPhaseTwo, ReportsEveryMessageOfRvorpexAtItsPlace) {
    int with_messages = 0;
    for (const Input& in : inputs()) {
        support::TempDir dir;
        Outcome rv = run_program(false, dir, in);
        Outcome doc = run_program(true, dir, in);
        EXPECT_GE(doc.exit_code, rv.exit_code) << in.name;
        auto found = messages_of(doc.console), expected = messages_of(rv.console);
        int count = 0;
        for (const auto& [message, times] : expected) count += times;
        if (count > 10000) { // past the bound: the book stops there, and says so
            EXPECT_EQ(doc.exit_code, 3) << in.name;
            EXPECT_EQ(found[support::cp866("! Больше 10000 сообщений: чтение прервано")], 1);
            continue;
        }
        for (const auto& [message, times] : expected) {
            if (message.rfind("! Не могу записать", 0) == 0) continue; // rvorpex's own files
            EXPECT_GE(found[message], times) << in.name << "\n" << support::utf8(message);
        }
        with_messages += rv.exit_code > 0;
    }
    EXPECT_GT(with_messages, 10); // the inputs do reach messages of both phases
}

TEST(DocPhaseTwo, FindsWhatOnlyPhaseTwoSeesAndWritesNoPascalFile) {
    support::TempDir dir;
    Input in{"", support::cp866("@ @p const a = 99999999999; b = \"~\";\n"), ""};
    Outcome doc = run_program(true, dir, in);
    EXPECT_EQ(doc.exit_code, 2) << support::utf8(doc.console);
    EXPECT_NE(support::utf8(doc.console).find("! Константа слишком велика."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "prog.pas"));
    EXPECT_FALSE(fs::exists(dir.path() / "prog.pool"));

    Outcome empty = run_program(true, dir, {"", support::cp866("@ Только текст.\n"), ""});
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_NE(support::utf8(empty.console).find("! Не указаны данные для вывода."),
              std::string::npos);
}

TEST(DocPhaseTwo, ARunawayExpansionEndsAtTheBound) {
    fs::path fixture = fs::path(RVORPEX_SOURCE_DIR) / "tests/doc/runaway";
    support::TempDir dir;
    Outcome doc = run_program(
        true, dir,
        {"", support::read_file(fixture / "prog.zaq"), support::read_file(fixture / "fix.chg")});
    EXPECT_EQ(doc.exit_code, 3);
    std::string console = support::utf8(doc.console);
    EXPECT_NE(console.find("\n! Больше 10000 сообщений: чтение прервано\n"), std::string::npos)
        << console.substr(console.size() - std::min<std::size_t>(console.size(), 400));
}

struct Seen {
    int level;
    std::string text;
    bool phase_one, changing;
    int line, loc;
};

void seen(void* context, const diagnostics::Message& m) {
    static_cast<std::vector<Seen>*>(context)->push_back(
        {m.level, support::utf8(m.text), m.phase_one, m.changing, m.line, m.loc});
}

TEST(DocPhaseTwo, AWatchingViewLearnsEachMessageWithItsPlace) {
    support::TempDir dir;
    std::vector<Seen> messages;
    diagnostics::MessageWatch watch{seen, &messages};
    diagnostics::MESSAGES = &watch;
    run_program(false, dir,
                {"", support::cp866("@ @p begin\nx := 1;\ny := 2 @d\nz := 99999999999\nend.\n"),
                 support::cp866("@x\nx := 1;\n@y\nx := 1 @d\n@z\n")});
    diagnostics::MESSAGES = nullptr;
    ASSERT_EQ(messages.size(), 4u);
    // The text as shown up to its location; the place of the line being scanned.
    EXPECT_EQ(messages[0].text, "! @d отбрасывается в текстах Pascal");
    EXPECT_TRUE(messages[0].phase_one && messages[0].changing);
    EXPECT_EQ(messages[0].line, 4);
    EXPECT_EQ(messages[0].loc, 9);
    EXPECT_TRUE(messages[1].phase_one && !messages[1].changing);
    EXPECT_EQ(messages[1].line, 3);
    // In phase two, the Pascal line being formed.
    EXPECT_EQ(messages[2].text, "! Константа слишком велика");
    EXPECT_FALSE(messages[2].phase_one);
    EXPECT_EQ(messages[2].line, 1);
    for (const Seen& m : messages) EXPECT_EQ(m.level, diagnostics::HISTORY_ERROR);
}

} // namespace
