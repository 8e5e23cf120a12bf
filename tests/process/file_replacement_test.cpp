// The kernel's files for a file the commands create ("w+b", a backup): it is
// written beside the file it replaces and takes that name only when it is
// closed, so that a backup that fails or is stopped leaves the previous one
// whole; what is not a regular file is written directly, and a file the run
// keeps itself (a bench's) is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "process/files.h"
#include "process/signals.h"
#include "tests/platform/loud_backend.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool write_text(File* file, const std::string& text)
{
    return file_write(file, text.data(), text.size()) == text.size();
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class Replacement : public testing::Test {
protected:
    void SetUp() override
    {
        files_use(nullptr);
        ASSERT_FALSE(dir.path().empty());
    }
    test::TempDir dir;
};

// The file a symbolic link names is replaced, beside itself; the link
// stays a link. A dangling link makes the file it names.
TEST_F(Replacement, ALinkKeepsPointingAtTheNewFile)
{
    dir.write("store/target", "old");
    fs::create_directory(dir / "links");
    fs::create_symlink("../store/target", dir / "links/link");
    fs::create_symlink(dir / "store/made", dir / "links/dangling");

    File* file = file_open((dir / "links/link").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_text(file, "new"));
    EXPECT_EQ(names_in(dir / "links"), (std::vector<std::string>{"dangling", "link"}))
        << "the temporary file is made in the directory of the file the link names";
    EXPECT_EQ(dir.read("store/target"), "old");
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(dir.read("store/target"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "links/link"));

    file = file_open((dir / "links/dangling").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_text(file, "made"));
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(dir.read("store/made"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "links/dangling"));
    EXPECT_EQ(names_in(dir / "store"), (std::vector<std::string>{"made", "target"}));
}

TEST_F(Replacement, ThePermissionBitsOfTheOldFileStay)
{
    dir.write("kept", "old");
    ASSERT_EQ(::chmod((dir / "kept").c_str(), 0640), 0);
    File* file = file_open((dir / "kept").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file_close(file));
    EXPECT_EQ(mode_of(dir / "kept"), 0640u);

    const mode_t mask = ::umask(027);
    file = file_open((dir / "fresh").c_str(), "w+b");
    ::umask(mask);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file_close(file));
    EXPECT_EQ(mode_of(dir / "fresh"), 0640u) << "a new file is made as the umask says";
}

// A FIFO, a device and a descriptor named under /proc are opened
// themselves: their writes reach them at once.
TEST_F(Replacement, WhatIsNotARegularFileIsWrittenDirectly)
{
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    File* file = file_open(fifo.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_text(file, "through"));
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "through");
    EXPECT_TRUE(file_close(file));
    ::close(reader);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
    file = file_open(by_descriptor.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_text(file, "piped"));
    EXPECT_EQ(::read(pipe_ends[0], got, sizeof got), 5);
    EXPECT_TRUE(file_close(file));
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);

    file = file_open("/dev/null", "w+b");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fifo"}));
}

// The name cannot be taken (it became a directory meanwhile): the close
// says so and the temporary file goes.
TEST_F(Replacement, AFailedRenameLeavesTheNameAndNoTemporaryFile)
{
    File* file = file_open((dir / "target").c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_text(file, "lost"));
    dir.write("target/inside", "x");
    EXPECT_FALSE(file_close(file));
    EXPECT_EQ(file_failure(), EISDIR);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"target"}));
    EXPECT_EQ(dir.read("target/inside"), "x");
}

// A backend that keeps one file, as a bench keeps its rom.bin.
class Keeper final : public Backend {
public:
    explicit Keeper(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    uint8_t in(uint16_t) override { return 0xFF; }
    void out(uint16_t, uint8_t) override {}
    uint16_t port_word(unsigned) override { return 0x378; }
    bool holds_file(dev_t device, ino_t inode, std::string& name) override
    {
        name = "B/rom.bin";
        return device == device_ && inode == inode_;
    }

private:
    dev_t device_;
    ino_t inode_;
};

// Under any name that reaches it: itself, a link, a hard link; for writing
// and for reading, as the command would change it while it reads it. The
// command says why (rom/file_reasons.h).
TEST_F(Replacement, AFileTheBackendKeepsIsRefusedUntouched)
{
    dir.write("rom.bin", "flash");
    fs::create_symlink(dir / "rom.bin", dir / "link");
    fs::create_hard_link(dir / "rom.bin", dir / "hard");
    Keeper keeper(dir / "rom.bin");
    platform_use(&keeper);
    for (const char* name : {"rom.bin", "link", "hard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_open((dir / name).c_str(), "w+b"), nullptr);
        EXPECT_EQ(file_failure(), bench_file);
    }
    for (const char* name : {"rom.bin", "link", "hard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_open((dir / name).c_str(), "rb"), nullptr);
        EXPECT_EQ(file_failure(), bench_file);
    }
    platform_use(nullptr);
    EXPECT_EQ(dir.read("rom.bin"), "flash");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"hard", "link", "rom.bin"}));
}

// A stop signal during the backup drops the new file: the old one stays
// whole, and no temporary file is left.
TEST_F(Replacement, AStopDropsTheFileBeingWritten)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    dir.write("back.gb", "previous backup");
    const std::string path = dir / "back.gb";
    auto run = [&] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        File* file = file_open(path.c_str(), "w+b");
        if (file == nullptr) std::_Exit(1);
        std::raise(SIGTERM);
        test::say("raised;");
        write_text(file, "half a backup");
        test::say("went on");
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM),
                "^raised;closedkfl14: stopped by SIGTERM \\(exit status 143\\): [^\n]*\n$");
    EXPECT_EQ(dir.read("back.gb"), "previous backup");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"back.gb"}));
}

// A file whose flush or rename a stop signal interrupts, telling its
// steps: the stop arrives during the fsync, or during the rename.
class Interrupted final : public File {
public:
    explicit Interrupted(bool in_flush) : in_flush_(in_flush) {}
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void*, size_t size) override { return size; }
    bool flush() override
    {
        if (in_flush_) std::raise(SIGTERM);
        return true;
    }
    bool close() override
    {
        if (!in_flush_) std::raise(SIGTERM);
        test::say("placed;");
        return true;
    }
    void discard() override { test::say("dropped;"); }

private:
    bool in_flush_;
};

class InterruptedFiles final : public Files {
public:
    explicit InterruptedFiles(bool in_flush) : file_(in_flush) {}
    bool stat(const char*, uint64_t&) override { return false; }
    File* open_to_read(const char*) override { return nullptr; }
    File* create(const char*) override { return &file_; }

private:
    Interrupted file_;
};

// Before the rename the stop drops the new file; once the name holds it,
// the command reports its success and the stop comes at the next poll.
TEST_F(Replacement, AStopBeforeTheRenameDropsTheFileAndAfterItWaitsForTheSuccess)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool in_flush : {true, false}) {
        SCOPED_TRACE(in_flush ? "in the fsync" : "in the rename");
        auto run = [in_flush] {
            InterruptedFiles files(in_flush);
            files_use(&files);
            set_up_signals();
            platform_adopt(std::make_unique<test::LoudBackend>());
            File* file = file_open("back.gb", "w+b");
            if (file == nullptr || !file_close(file)) std::_Exit(1);
            test::say("success;");
            io_out(0x378, 0x00);
            test::say("went on");
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM),
                    std::string(in_flush ? "^dropped;closed" : "^placed;success;closed") +
                        "kfl14: stopped by SIGTERM \\(exit status 143\\): [^\n]*\n$");
    }
}

}  // namespace
