// How the outputs reach their final names: written beside them and moved into
// place, an output whose bytes did not change left untouched with its date, no
// temporary file left after any end of a run, and the outputs that are written in
// place (devices, named pipes, files with other hard links) or through a link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace fs = std::filesystem;
using support::TempDir;

namespace {

// Some 360 kB of Pascal from a few macros: several blocks of the writer.
std::string long_source(const std::string& seed) {
    std::string source = "@ @d aa0==" + seed + "\n";
    for (int k = 1; k <= 15; ++k)
        source += "@d aa" + std::to_string(k) + "==aa" + std::to_string(k - 1) + " aa" +
                  std::to_string(k - 1) + "\n";
    return source + "@p aa15; writeln(\"" + seed + "\")\n";
}

const fs::file_time_type PAST = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);

void set_past(const TempDir& dir, const char* name) {
    fs::last_write_time(dir.path() / name, PAST);
}
bool kept_past(const TempDir& dir, const char* name) {
    return fs::last_write_time(dir.path() / name) == PAST;
}

// The names in the folder that start with a dot: temporary files left behind.
std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind('.', 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

TEST(Outputs, ARerunKeepsAnUnchangedOutputWithItsDateAndReplacesAChangedOne) {
    TempDir dir;
    auto first = support::run_source(dir, long_source("abcdefghij"));
    ASSERT_EQ(first.exit_code, 0) << first.console_utf8();
    const std::string pascal = dir.read("prog.pas"), pool = dir.read("prog.pool");
    ASSERT_GT(pascal.size(), 2 * platform::TextOut::BLOCK);

    set_past(dir, "prog.pas");
    set_past(dir, "prog.pool");
    auto again = support::run_source(dir, long_source("abcdefghij"));
    EXPECT_EQ(again.console, first.console);
    EXPECT_TRUE(kept_past(dir, "prog.pas"));
    EXPECT_TRUE(kept_past(dir, "prog.pool"));
    EXPECT_EQ(dir.read("prog.pas"), pascal);
    EXPECT_EQ(dir.read("prog.pool"), pool);

    // Only the last line of the Pascal file changes; the pool changes.
    support::run_source(dir, long_source("abcdefghij") + "@ @p writeln(1)\n");
    EXPECT_FALSE(kept_past(dir, "prog.pas"));
    EXPECT_EQ(dir.read("prog.pas").substr(0, pascal.size() / 2),
              pascal.substr(0, pascal.size() / 2));
    EXPECT_NE(dir.read("prog.pas"), pascal);
    EXPECT_TRUE(kept_past(dir, "prog.pool"));

    support::run_source(dir, long_source("abcdefghik"));
    EXPECT_EQ(dir.read("prog.pas").size(), pascal.size());
    EXPECT_NE(dir.read("prog.pas"), pascal);
    EXPECT_NE(dir.read("prog.pool"), pool);
    EXPECT_TRUE(hidden_files(dir.path()).empty());
}

struct OldFile {
    const char* what;
    std::string old_bytes;
    bool kept;
};

// The comparison with the old file, at the edges of the writer's blocks.
TEST(Outputs, AnOldFileIsKeptOnlyWhenItHoldsExactlyTheNewBytes) {
    std::string text;
    for (int k = 0; text.size() < 3 * platform::TextOut::BLOCK; ++k)
        text += "line " + std::to_string(k) + "\r\n";
    const std::size_t edge = 2 * platform::TextOut::BLOCK;
    std::string last_changed = text, edge_changed = text;
    last_changed.back() = '?';
    edge_changed[edge] = '?';
    const OldFile cases[] = {
        {"the same bytes", text, true},
        {"one byte more", text + "x", false},
        {"one byte less", text.substr(0, text.size() - 1), false},
        {"the last byte differs", last_changed, false},
        {"the first byte of a block differs", edge_changed, false},
        {"only the first blocks", text.substr(0, edge), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("out.pas", c.old_bytes);
        set_past(dir, "out.pas");
        platform::TextOut f;
        ASSERT_TRUE(f.create(dir.file("out.pas"))) << c.what;
        // Both ways of writing: a few bytes at a time, and more than a block at once.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t k = 0; k < 1000; ++k) f.put(bytes[k]);
        f.write(bytes + 1000, text.size() - 1000);
        EXPECT_TRUE(f.close()) << c.what;
        EXPECT_EQ(dir.read("out.pas"), text) << c.what;
        EXPECT_EQ(kept_past(dir, "out.pas"), c.kept) << c.what;
        EXPECT_TRUE(hidden_files(dir.path()).empty()) << c.what;
    }
    TempDir dir;
    dir.write("empty.pas", "");
    set_past(dir, "empty.pas");
    platform::TextOut f;
    ASSERT_TRUE(f.create(dir.file("empty.pas")));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(kept_past(dir, "empty.pas")) << "nothing written over an empty file";
}

struct Ending {
    const char* what;
    std::string source;
    std::vector<std::string> args;
    int exit_code;
};

// Whatever ends the run, only the outputs are left, under their final names.
TEST(Outputs, NoTemporaryFileOutlivesARun) {
    const Ending cases[] = {
        {"clean", "@ @p x := \"abc\";\n", {"prog.zaq", "nul", "prog.pas", "prog.pool"}, 0},
        {"error", "@ @p x := @<Missing@>;\n", {"prog.zaq", "nul", "prog.pas", "prog.pool"}, 2},
        {"fatal", "@ @d again==again\n@p writeln(\"s\"); again\n", {"prog.zaq", "nul"}, 3},
        {"no program", "@ nothing\n", {"prog.zaq", "nul"}, 1},
        {"Pascal file on a full device",
         long_source("abcdefghij"),
         {"prog.zaq", "nul", "full.pas", "full.pool"},
         3},
    };
    for (const auto& c : cases) {
        if (c.args.size() > 2 && c.args[2] == "full.pas" && !fs::exists("/dev/full")) continue;
        TempDir dir;
        dir.write("prog.zaq", support::cp866(c.source));
        dir.write("full.pool", "old pool");
        fs::create_symlink("/dev/full", dir.path() / "full.pas");
        auto r = support::run_in(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.console_utf8();
        EXPECT_TRUE(hidden_files(dir.path()).empty()) << c.what;
        EXPECT_TRUE(fs::is_symlink(dir.path() / "full.pas")) << c.what;
    }
}

TEST(Outputs, AFatalEndPutsTheLinesWrittenSoFarInPlaceOverTheOldFiles) {
    const fs::path src = fs::path(RVORPEX_SOURCE_DIR) / "tests" / "cases" / "stack-overflow";
    TempDir dir;
    dir.write("prog.pas", "old Pascal file, longer than what the fatal run writes\r\n");
    dir.write("prog.pool", "old pool\r\n");
    auto r = support::run_source(dir, support::read_file(src / "prog.zaq.utf8"));
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(dir.read("prog.pas"), support::read_file(src / "expected.pas"));
    EXPECT_EQ(dir.read("prog.pool"), support::read_file(src / "expected.pool"));
    EXPECT_TRUE(hidden_files(dir.path()).empty());
}

TEST(Outputs, AnOldPoolGoesWhenTheRunEntersNoString) {
    TempDir dir;
    dir.write("prog.pool", "03abc\r\n");
    auto r = support::run_source(dir, "@ @p x := 1;\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(dir.exists("prog.pool"));
    EXPECT_TRUE(hidden_files(dir.path()).empty());
}

struct Link {
    const char* what;
    std::string target;    // what the link says
    std::string real_file; // the file it leads to, from the run's folder
};

TEST(Outputs, ALinkedOutputReplacesTheFileTheLinkLeadsToAndStaysALink) {
    const Link cases[] = {
        {"relative", "real/prog.pas", "real/prog.pas"},
        {"a chain of two", "chain.pas", "real/prog.pas"},
        {"to a missing file", "real/new.pas", "real/new.pas"},
        {"relative to the link's folder", "../real/prog.pas", "real/prog.pas"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("prog.zaq", "@ @p x := 1;\n");
        fs::create_directories(dir.path() / "real");
        fs::create_directories(dir.path() / "links");
        dir.write("real/prog.pas", "old");
        fs::create_symlink("real/prog.pas", dir.path() / "chain.pas");
        std::string link = c.target.rfind("../", 0) == 0 ? "links/prog.pas" : "prog.pas";
        fs::create_symlink(c.target, dir.path() / link);
        auto r = support::run_in(dir, {"prog.zaq", "nul", link, "prog.pool"});
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << c.what;
        EXPECT_EQ(dir.read(c.real_file), "{1:}x:=1;{:1}\r\n") << c.what;
        EXPECT_TRUE(hidden_files(dir.path()).empty()) << c.what;
    }
}

TEST(Outputs, AnOutputWithASecondHardLinkIsWrittenInPlace) {
    TempDir dir;
    dir.write("prog.zaq", "@ @p x := 1;\n");
    dir.write("prog.pas", "old");
    fs::create_hard_link(dir.path() / "prog.pas", dir.path() / "second.pas");
    auto r = support::run_in(dir, {"prog.zaq", "nul"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.read("prog.pas"), "{1:}x:=1;{:1}\r\n");
    EXPECT_EQ(dir.read("second.pas"), "{1:}x:=1;{:1}\r\n");
    EXPECT_EQ(fs::hard_link_count(dir.path() / "prog.pas"), 2u);
}

// The new Pascal file is not under its name yet while the pool is created: a pool
// that is a link to where it will be is still found, and refused, and the Pascal
// file begun is dropped.
TEST(Outputs, APoolThatLeadsToTheNewPascalFileIsRefused) {
    TempDir dir;
    dir.write("prog.zaq", "@ @p x := \"ab\";\n");
    fs::create_directories(dir.path() / "links");
    fs::create_symlink("../prog.pas", dir.path() / "links" / "x.pool");
    auto r = support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "links/x.pool"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.console_utf8().find("! Выходные файлы совпадают: links/x.pool"), std::string::npos)
        << r.console_utf8();
    EXPECT_FALSE(dir.exists("prog.pas"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "links" / "x.pool"));
    EXPECT_TRUE(hidden_files(dir.path()).empty());
}

TEST(Outputs, AMoveThatFailsIsReportedAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.write("out.pas", "old");
    platform::TextOut f;
    ASSERT_TRUE(f.create(dir.file("out.pas")));
    f.put('x');
    // The final name turns into a folder that is not empty: nothing can move there.
    fs::remove(dir.path() / "out.pas");
    fs::create_directories(dir.path() / "out.pas" / "inside");
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(fs::is_directory(dir.path() / "out.pas" / "inside"));
    EXPECT_TRUE(hidden_files(dir.path()).empty());
}

} // namespace

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

TEST(Outputs, TheNullDeviceAndANamedPipeAreWrittenAsTheyAre) {
    TempDir dir;
    dir.write("prog.zaq", "@ @p x := \"abc\";\n");
    auto null = support::run_in(dir, {"prog.zaq", "nul", "/dev/null", "/dev/null"});
    EXPECT_EQ(null.exit_code, 0) << null.console_utf8();

    ASSERT_EQ(::mkfifo(dir.file("pipe.pas").c_str(), 0600), 0);
    int reader = ::open(dir.file("pipe.pas").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto piped = support::run_in(dir, {"prog.zaq", "nul", "pipe.pas", "prog.pool"});
    EXPECT_EQ(piped.exit_code, 0) << piped.console_utf8();
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 17);
    EXPECT_EQ(std::string(got), "{1:}x:=256;{:1}\r\n");
    ::close(reader);
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(dir.read("prog.pool").substr(0, 7), "03abc\r\n");
}

struct PoolName {
    const char* what;
    enum { LINK_TO_FILE, LINK_TO_NOTHING, SECOND_NAME, FIFO, DEVICE } kind;
};

// A run that enters no string takes its pool away: a plain file under the pool's
// name, links followed, is deleted (never emptied first) and the links stay; a pool
// written in place is never deleted: a device or a pipe is left as it is, a file
// with a second name is left empty.
TEST(Outputs, APoolWithoutAStringTakesAwayOnlyAPlainFile) {
    const PoolName cases[] = {
        {"a link to a plain file", PoolName::LINK_TO_FILE},
        {"a link to nothing", PoolName::LINK_TO_NOTHING},
        {"a file with a second name", PoolName::SECOND_NAME},
        {"a named pipe", PoolName::FIFO},
        {"a device", PoolName::DEVICE},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("prog.zaq", "@ @p x := 1;\n");
        dir.write("real.pool", "03abc\r\n");
        const std::string pool = dir.file("prog.pool");
        int reader = -1;
        switch (c.kind) {
            case PoolName::LINK_TO_FILE: fs::create_symlink("real.pool", pool); break;
            case PoolName::LINK_TO_NOTHING: fs::create_symlink("none.pool", pool); break;
            case PoolName::SECOND_NAME: fs::create_hard_link(dir.file("real.pool"), pool); break;
            case PoolName::FIFO:
                ASSERT_EQ(::mkfifo(pool.c_str(), 0600), 0);
                reader = ::open(pool.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
                break;
            case PoolName::DEVICE: // the null device's numbers, as root can make it
                if (::mknod(pool.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) continue;
                break;
        }
        auto r = support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "prog.pool"});
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.console_utf8();
        EXPECT_EQ(dir.read("prog.pas"), "{1:}x:=1;{:1}\r\n") << c.what;
        fs::file_status left = fs::symlink_status(pool);
        switch (c.kind) {
            case PoolName::LINK_TO_FILE:
                EXPECT_TRUE(fs::is_symlink(left)) << c.what;
                EXPECT_FALSE(fs::exists(dir.path() / "real.pool")) << c.what;
                break;
            case PoolName::LINK_TO_NOTHING:
                EXPECT_TRUE(fs::is_symlink(left)) << c.what;
                EXPECT_FALSE(fs::exists(dir.path() / "none.pool")) << c.what;
                break;
            case PoolName::SECOND_NAME:
                EXPECT_TRUE(fs::is_regular_file(left)) << c.what;
                EXPECT_EQ(fs::hard_link_count(pool), 2u) << c.what;
                EXPECT_EQ(dir.read("real.pool"), "") << c.what;
                break;
            case PoolName::FIFO: EXPECT_TRUE(fs::is_fifo(left)) << c.what; break;
            case PoolName::DEVICE: EXPECT_TRUE(fs::is_character_file(left)) << c.what; break;
        }
        EXPECT_TRUE(hidden_files(dir.path()).empty()) << c.what;
    }
}

// A new output gets the permissions of any new file; a replaced one keeps its own.
TEST(Outputs, AReplacedOutputKeepsItsPermissions) {
    TempDir dir;
    dir.write("prog.zaq", "@ @p x := \"ab\";\n");
    dir.write("prog.pas", "old");
    ::chmod(dir.file("prog.pas").c_str(), 0640);
    mode_t mask = ::umask(022);
    auto r = support::run_in(dir, {"prog.zaq", "nul", "prog.pas", "new.pool"});
    ::umask(mask);
    ASSERT_EQ(r.exit_code, 0);
    struct stat replaced, fresh;
    ASSERT_EQ(::stat(dir.file("prog.pas").c_str(), &replaced), 0);
    ASSERT_EQ(::stat(dir.file("new.pool").c_str(), &fresh), 0);
    EXPECT_EQ(replaced.st_mode & 0777, 0640u);
    EXPECT_EQ(fresh.st_mode & 0777, 0644u);
    EXPECT_EQ(dir.read("prog.pas"), "{1:}x:=256;{:1}\r\n");
}

} // namespace
#endif
