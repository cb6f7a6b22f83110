// The platform layer on its own: prompt answers from standard input, the null
// device, files that open but fail when read or written, and file identity.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/platform.h"
#include "support.h"

namespace fs = std::filesystem;
using support::TempDir;

namespace {

struct Typed {
    std::string bytes;
    std::size_t pos = 0;
    std::size_t reads = 0;
};

// A console whose standard input hands out at most 7 bytes a call, so that answers
// straddle the reader's refills.
platform::Console typed_console(Typed& t) {
    return platform::Console{
        nullptr,
        [](void* p, char* bytes, std::size_t count) -> std::size_t {
            auto* t = static_cast<Typed*>(p);
            std::size_t n = std::min({count, std::size_t{7}, t->bytes.size() - t->pos});
            std::memcpy(bytes, t->bytes.data() + t->pos, n);
            t->pos += n;
            ++t->reads;
            return n;
        },
        &t};
}

TEST(Prompts, AnswersKeepTheirBlanksLoseTheirLineEndAndStopAt255Bytes) {
    Typed t{"  a b \r\nsecond\rstill\n" + std::string(300, 'x') + "\nlast\r"};
    platform::PromptReader reader(typed_console(t));
    EXPECT_EQ(reader.read_line(), "  a b ");
    EXPECT_EQ(reader.read_line(), "second\rstill");
    EXPECT_EQ(reader.read_line(), std::string(255, 'x'));
    EXPECT_EQ(reader.read_line(), "last\r"); // a CR without LF after it is part of the answer
    EXPECT_EQ(reader.read_line(), "");
    std::size_t reads = t.reads;
    EXPECT_EQ(reader.read_line(), "");
    EXPECT_EQ(t.reads, reads) << "standard input is not read again after its end";
}

TEST(TextFiles, NulInAnyCaseReadsAsEmpty) {
    for (const char* name : {"nul", "NUL", "Nul"}) {
        platform::TextIn f;
        ASSERT_TRUE(f.open(name)) << name;
        EXPECT_FALSE(f.available()) << name;
        EXPECT_FALSE(f.read_failed()) << name;
    }
}

TEST(TextFiles, MissingFileDoesNotOpen) {
    TempDir dir;
    platform::TextIn f;
    EXPECT_FALSE(f.open(dir.file("missing.zaq")));
}

TEST(TextFiles, ReadFailureIsToldApartFromTheEnd) {
    TempDir dir;
    platform::TextIn f;
    // A folder opens for reading here, but reading it fails.
    if (!f.open(dir.path().string())) GTEST_SKIP() << "a folder does not open here";
    EXPECT_FALSE(f.available());
    EXPECT_TRUE(f.read_failed());
    EXPECT_EQ(f.name(), dir.path().string());

    dir.write("empty.zaq", "");
    ASSERT_TRUE(f.open(dir.file("empty.zaq")));
    EXPECT_FALSE(f.available());
    EXPECT_FALSE(f.read_failed());
}

TEST(TextFiles, WrittenLinesEndWithCrLfAndCreateEmptiesTheFile) {
    TempDir dir;
    dir.write("out.pas", "old contents that must go");
    platform::TextOut f;
    ASSERT_TRUE(f.create(dir.file("out.pas")));
    const unsigned char text[] = {'b', 'e', 'g', 'i', 'n'};
    f.write(text, sizeof text);
    f.end_line();
    f.end_line();
    EXPECT_TRUE(f.close());
    EXPECT_EQ(dir.read("out.pas"), "begin\r\n\r\n");
}

TEST(TextFiles, WritesToAFullDeviceFail) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    platform::TextOut f;
    ASSERT_TRUE(f.create("/dev/full"));
    f.put('x');
    EXPECT_FALSE(f.flush());
    EXPECT_TRUE(f.failed());
    EXPECT_FALSE(f.close());
}

TEST(FileNames, ExistenceAndIdentity) {
    TempDir dir;
    dir.write("prog.zaq", "text");
    dir.write("other.zaq", "text");
    fs::create_directory(dir.path() / "folder.zaq");
    fs::create_hard_link(dir.path() / "prog.zaq", dir.path() / "hard.pas");
    fs::create_symlink("prog.zaq", dir.path() / "soft.pas");

    EXPECT_TRUE(platform::file_exists(dir.file("prog.zaq")));
    EXPECT_TRUE(platform::file_exists(dir.file("soft.pas")));
    EXPECT_FALSE(platform::file_exists(dir.file("folder.zaq")));
    EXPECT_FALSE(platform::file_exists(dir.file("missing.zaq")));

    EXPECT_TRUE(platform::same_file(dir.file("prog.zaq"), dir.file("hard.pas")));
    EXPECT_TRUE(platform::same_file(dir.file("soft.pas"), dir.file("prog.zaq")));
    EXPECT_FALSE(platform::same_file(dir.file("prog.zaq"), dir.file("other.zaq")));
    EXPECT_FALSE(platform::same_file(dir.file("missing.pas"), dir.file("prog.zaq")));

    platform::delete_file(dir.file("other.zaq"));
    EXPECT_FALSE(dir.exists("other.zaq"));
}

TEST(FileNames, ANameWithANulByteNamesNoFile) {
    // The part before the NUL names a file; the whole name names none.
    TempDir dir;
    dir.write("prog.zaq", "text");
    const std::string name = dir.file("prog.zaq") + std::string(1, '\0') + "x";
    EXPECT_FALSE(platform::file_exists(name));
    EXPECT_FALSE(platform::same_file(name, dir.file("prog.zaq")));
    platform::TextIn in;
    EXPECT_FALSE(in.open(name));
    platform::TextOut out;
    EXPECT_FALSE(out.create(name));
    platform::delete_file(name);
    EXPECT_EQ(dir.read("prog.zaq"), "text");
}

} // namespace

#ifndef _WIN32
#include <sys/stat.h>

namespace {

// A named pipe with nobody at its other end must not hang a run: read, it is
// empty; written, it cannot be created.
TEST(TextFiles, NamedPipeWithoutPartnerNeitherHangsReadingNorWriting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    platform::TextIn in;
    ASSERT_TRUE(in.open(dir.file("pipe")));
    EXPECT_FALSE(in.available());
    EXPECT_FALSE(in.read_failed());
    in.close();
    platform::TextOut out;
    EXPECT_FALSE(out.create(dir.file("pipe")));
}

// Only a regular file, links followed, is an input that exists.
TEST(FileNames, DevicesAndPipesDoNotExistAsFiles) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.zaq");
    fs::create_symlink("missing.zaq", dir.path() / "dangling.zaq");
    EXPECT_FALSE(platform::file_exists(dir.file("pipe")));
    EXPECT_FALSE(platform::file_exists(dir.file("zero.zaq")));
    EXPECT_FALSE(platform::file_exists(dir.file("dangling.zaq")));
    EXPECT_FALSE(platform::file_exists("/dev/null"));
}

} // namespace
#endif
