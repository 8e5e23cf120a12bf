// Reading a regular file and replacing a file, on the kernel's file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fileio/regular_file.h"
#include "fileio/replacement.h"
#include "tests/support/temp_dir.h"

namespace {

// The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
// the file closed before put returns. An existing file is truncated first, and a failed open or
// write goes unreported.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, the same as an empty file, so the tests
// below check that a name is gone with access instead.
std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadingAFile, EveryKindThatIsNotRegularIsNamed)
{
    test::TempDir dir;
    const std::string fifo = (dir / "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path;
        const char* kind;
    } const cases[] = {
        {dir.path(), "a directory"}, {fifo, "a FIFO"}, {"/dev/null", "a device"}, {(dir / "plain"), nullptr}};
    // The table above only names this file; it has to exist before the loop opens it.
    put((dir / "plain"), "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st {};
        fileio::OpenFailure failure;
        // A FIFO that no process writes opens at once.
        const int fd = fileio::open_to_read(c.path.c_str(), true, st, failure);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(failure, fileio::OpenFailure::none);
        const char* kind = fileio::irregular_kind(st.st_mode);
        // A null kind means a regular file on both sides. The left side is a std::string, so the
        // texts are compared and not the pointers.
        EXPECT_EQ(kind == nullptr ? std::string("regular") : kind, c.kind == nullptr ? "regular" : c.kind);
        ::close(fd);
    }
}

TEST(ReadingAFile, ALinkIsRefusedWhereLinksAreNotFollowed)
{
    test::TempDir dir;
    put((dir / "file"), "data");
    // The link's target is relative and resolves from the link's own directory, whatever the
    // working directory of the test run.
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    struct stat st {};
    fileio::OpenFailure failure;
    EXPECT_EQ(fileio::open_to_read((dir / "link").c_str(), false, st, failure), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(failure, fileio::OpenFailure::open);
    const int fd = fileio::open_to_read((dir / "link").c_str(), true, st, failure);
    ASSERT_GE(fd, 0);
    std::string text;
    EXPECT_EQ(fileio::read_to_end(fd, 100, text), fileio::ReadEnd::whole);
    EXPECT_EQ(text, "data");
    ::close(fd);
}

TEST(ReadingAFile, ReadsStopBeyondTheLimitAndAtAnEarlyEnd)
{
    test::TempDir dir;
    const std::string path = (dir / "file");
    put(path, std::string(70000, 'a'));
    struct stat st {};
    fileio::OpenFailure failure;
    int fd = fileio::open_to_read(path.c_str(), true, st, failure);
    std::vector<uint8_t> data;
    // The limit is one byte less than the 70000 in the file; below, a limit of exactly 70000 still
    // counts as whole, so the limit is inclusive.
    EXPECT_EQ(fileio::read_to_end(fd, 69999, data), fileio::ReadEnd::too_large);
    ::close(fd);
    // A new descriptor starts again at offset 0, since the read before it has moved the old one.
    fd = fileio::open_to_read(path.c_str(), true, st, failure);
    data.clear();
    EXPECT_EQ(fileio::read_to_end(fd, 70000, data), fileio::ReadEnd::whole);
    EXPECT_EQ(data.size(), 70000u);
    ::close(fd);
    // A file shorter than asked for: the end, told apart from an error.
    fd = fileio::open_to_read(path.c_str(), true, st, failure);
    // One byte more than the file holds, so the read must meet the end of the file first.
    std::vector<char> more(70001);
    EXPECT_FALSE(fileio::read_exactly(fd, more.data(), more.size()));
    EXPECT_EQ(errno, 0);
    ::close(fd);
}

TEST(ReplacingAFile, WithoutReplaceAnExistingTargetStaysAndSoDoesTheTemporaryFile)
{
    test::TempDir dir;
    const std::string target = (dir / "target");
    put(target, "old");
    std::string temporary = (dir / ".t-XXXXXX");
    const int fd = fileio::make_temporary(temporary);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temporary.find("XXXXXX"), std::string::npos);
    ASSERT_TRUE(fileio::write_all(fd, "new", 3));
    ::close(fd);
    // The refused call leaves both files as they were, which lets the same temporary file be used
    // again with replace below.
    EXPECT_FALSE(fileio::put_in_place(temporary, target, false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(text_of(target), "old");
    EXPECT_EQ(text_of(temporary), "new");
    EXPECT_TRUE(fileio::put_in_place(temporary, target, true));
    EXPECT_EQ(text_of(target), "new");
    EXPECT_NE(::access(temporary.c_str(), F_OK), 0);
    // A new name takes the file without replace.
    std::string second = (dir / ".t-XXXXXX");
    const int fd2 = fileio::make_temporary(second);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    EXPECT_TRUE(fileio::put_in_place(second, (dir / "fresh"), false));
    EXPECT_NE(::access(second.c_str(), F_OK), 0);
}

TEST(ReplacingAFile, AnExclusiveCreateRefusesAnExistingNameAndALink)
{
    test::TempDir dir;
    const std::string name = (dir / "x.tmp");
    put((dir / "elsewhere"), "keep");
    // The name is taken by a link to a file that exists; a create that followed it would open
    // elsewhere, whose text is checked below.
    ASSERT_EQ(::symlink("elsewhere", name.c_str()), 0);
    EXPECT_EQ(fileio::create_exclusive(name, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(text_of((dir / "elsewhere")), "keep");
    const std::string fresh = (dir / "y.tmp");
    const int fd = fileio::create_exclusive(fresh, 0600);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    // The mask 0777 drops the file type bits. The process's umask applies to the requested mode:
    // 0022 leaves 0600 whole, while 0200 would leave 0400.
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~fileio::current_umask());
    ::close(fd);
}

}  // namespace
