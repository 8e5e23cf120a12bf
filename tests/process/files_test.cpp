// The files seam: the kernel's file system, and the fake the commands'
// tests use, which must answer as the kernel does wherever a command can
// tell.
#include "process/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/process/fake_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The n >> 8 term keeps the bytes from repeating every 256, since 7 * 256 is itself a multiple of
// 256. With seed 1, byte 0 is 1 and byte 256 is 2, so a block read from the wrong offset shows.
Bytes pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(seed + n * 7 + (n >> 8));
    return bytes;
}

// What a test does to the files around the commands, on either file system.
class World {
public:
    // Tests destroy a world through a pointer to this base, and a FakeWorld must then run its own
    // destructor to take its file system out of use.
    virtual ~World() = default;
    virtual std::string path(const std::string& name) = 0;
    virtual void put(const std::string& name, const Bytes& bytes) = 0;
    virtual void make_directory(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;
    virtual void resize(const std::string& name, uint64_t size) = 0;
    virtual Bytes contents(const std::string& name) = 0;
};

// Changes the files with the standard library and not through the seam, so that what the seam
// reports is checked against an independent view.
class KernelWorld final : public World {
public:
    KernelWorld() { files_use(nullptr); }
    std::string path(const std::string& name) override { return dir_ / name; }
    void put(const std::string& name, const Bytes& bytes) override
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before the test goes on.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void make_directory(const std::string& name) override { std::filesystem::create_directory(path(name)); }
    void remove(const std::string& name) override { std::filesystem::remove(path(name)); }
    void resize(const std::string& name, uint64_t size) override
    {
        std::filesystem::resize_file(path(name), size);
    }
    Bytes contents(const std::string& name) override
    {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    test::TempDir dir_;
};

// The member files_ puts itself in use when it is constructed and out of use when destroyed, so
// this world needs no set-up call of its own.
class FakeWorld final : public World {
public:
    std::string path(const std::string& name) override { return name; }
    void put(const std::string& name, const Bytes& bytes) override { files_.put(name, bytes); }
    void make_directory(const std::string& name) override { files_.put_directory(name); }
    void remove(const std::string& name) override { files_.remove(name); }
    void resize(const std::string& name, uint64_t size) override { files_.resize(name, size); }
    Bytes contents(const std::string& name) override { return files_.contents(name); }

private:
    test::FakeFiles files_;
};

// Holds a way to make a world and not a world, because making one switches the file system in use
// for the whole process.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<World>()> make;
};

class EitherFileSystem : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { world = GetParam().make(); }
    // The old world has to go before the next is made: a FakeWorld destroyed later would switch
    // off the file system its successor had chosen.
    void TearDown() override { world.reset(); }

    std::string stat(const std::string& name)
    {
        // The odd starting value would show in the result if file_stat() succeeded without setting
        // the size.
        uint64_t size = 12345;
        return file_stat(world->path(name).c_str(), size) ? std::to_string(size) : "none";
    }
    File* open(const std::string& name, const char* mode)
    {
        return file_open(world->path(name).c_str(), mode);
    }
    // Reads size bytes and says how many came, checking them against expected
    // from offset at.
    size_t read(File* file, size_t size, const Bytes& expected = {}, size_t at = 0)
    {
        // The filler is not zero, so bytes that are counted but never stored do not pass for the
        // zeros of a grown file.
        Bytes buffer(size, 0xEE);
        const size_t got = file_read(file, buffer.data(), size);
        // Past the end of expected, zeros are required; with no expected bytes, only the count
        // matters. The loop stops at the first wrong byte, so a shifted block gives one failure
        // and not thousands.
        for (size_t n = 0; n < got && !expected.empty(); ++n)
            if (buffer[n] != (at + n < expected.size() ? expected[at + n] : 0)) {
                ADD_FAILURE() << "byte " << at + n << " read wrong";
                break;
            }
        return got;
    }

    std::unique_ptr<World> world;
};

// An empty file counts as found with size 0, which must stay distinct from the "none" of a
// directory or a missing name.
TEST_P(EitherFileSystem, StatFindsRegularFilesOnly)
{
    world->put("a", pattern(20000, 1));
    world->put("empty", {});
    world->make_directory("dir");
    EXPECT_EQ(stat("a"), "20000");
    EXPECT_EQ(stat("empty"), "0");
    EXPECT_EQ(stat("dir"), "none");
    EXPECT_EQ(stat("missing"), "none");
}

TEST_P(EitherFileSystem, ReadsComeInBlocksUntilTheEnd)
{
    const Bytes data = pattern(20000, 2);
    world->put("a", data);
    File* file = open("a", "rb");
    ASSERT_NE(file, nullptr);
    // The 20000 bytes come as 16384 and then 3616; a further read gives 0, which is how a reader
    // knows the end.
    EXPECT_EQ(read(file, 16384, data, 0), 16384u);
    EXPECT_EQ(read(file, 16384, data, 16384), 20000u - 16384u);
    EXPECT_EQ(read(file, 16384), 0u);
    file_close(file);
}

// An open file sees a truncation and a growth at once, and keeps its
// contents when its name is removed.
TEST_P(EitherFileSystem, AnOpenFileSeesWhatHappensToIt)
{
    const Bytes data = pattern(20000, 3);
    world->put("a", data);
    File* file = open("a", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read(file, 8192, data, 0), 8192u);
    // The offset is 8192 here, so the cut to 10000 leaves 1808 bytes to read, although 8192 are
    // asked for.
    world->resize("a", 10000);
    EXPECT_EQ(read(file, 8192, data, 8192), 10000u - 8192u);
    world->resize("a", 12000);
    // The read starts at 10000, just past the slice given as expected, so the helper demands zeros
    // for all 2000 bytes. Old data coming back after the growth would fail.
    EXPECT_EQ(read(file, 8192, Bytes(data.begin(), data.begin() + 10000), 10000), 2000u)
        << "grown with zeros";
    file_close(file);

    file = open("a", "rb");
    ASSERT_NE(file, nullptr);
    // Only the name goes: the open file still gives its first 8192 bytes, while a new stat or open
    // by name finds nothing.
    world->remove("a");
    EXPECT_EQ(stat("a"), "none");
    EXPECT_EQ(read(file, 8192, data, 0), 8192u);
    file_close(file);
    EXPECT_EQ(open("a", "rb"), nullptr);
}

// A created file replaces its name when it is closed; until then the name
// keeps what it held. Its writes reach it at once, and a discarded one
// never takes the name.
TEST_P(EitherFileSystem, CreateReplacesTheNameAtTheClose)
{
    world->put("b", pattern(5000, 4));
    File* file = open("b", "w+b");
    ASSERT_NE(file, nullptr);
    const Bytes data = pattern(3000, 5);
    EXPECT_EQ(file_write(file, data.data(), data.size()), 3000u);
    // Writing and reading share one position. It stands at 3000, the end of the new file, so
    // nothing comes back.
    EXPECT_EQ(read(file, 100), 0u) << "the file is read from where the write ended";
    EXPECT_EQ(stat("b"), "5000") << "the name keeps the old file until the close";
    EXPECT_EQ(world->contents("b"), pattern(5000, 4));
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(world->contents("b"), data);

    // A name that did not exist appears only at the close, even when nothing was written; the file
    // is then empty, not absent.
    file = open("new", "w+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(stat("new"), "none");
    EXPECT_TRUE(file_close(file));
    EXPECT_EQ(stat("new"), "0");

    file = open("b", "w+b");
    ASSERT_NE(file, nullptr);
    // The 1000 bytes reach the new file but not the name, which must still hold the 3000 written
    // earlier.
    EXPECT_EQ(file_write(file, data.data(), 1000), 1000u);
    file_discard(file);
    EXPECT_EQ(world->contents("b"), data) << "a discarded file leaves the name as it was";
    file = open("other", "w+b");
    ASSERT_NE(file, nullptr);
    file_discard(file);
    EXPECT_EQ(stat("other"), "none");
}

TEST_P(EitherFileSystem, WhatCannotBeOpened)
{
    world->put("a", pattern(100, 6));
    world->make_directory("dir");
    EXPECT_EQ(open("missing", "rb"), nullptr);
    EXPECT_EQ(open("dir", "w+b"), nullptr);
    // A refused mode must also leave the file alone: "wb" would empty it if it were passed on to
    // the C library, so the contents are compared below.
    EXPECT_EQ(open("a", "r"), nullptr) << "only rb and w+b are known";
    EXPECT_EQ(open("a", "wb"), nullptr);
    EXPECT_EQ(world->contents("a"), pattern(100, 6));

    // A directory opens for reading and reads nothing.
    File* file = open("dir", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read(file, 100), 0u);
    file_close(file);

    file = open("a", "rb");
    ASSERT_NE(file, nullptr);
    const Bytes data = pattern(10, 7);
    // The refusal shows as a count of 0, the same answer a full disk gives.
    EXPECT_EQ(file_write(file, data.data(), data.size()), 0u) << "opened for reading only";
    file_close(file);
    EXPECT_EQ(world->contents("a"), pattern(100, 6));
}

// Each test of the fixture runs once per file system, with "kernel" or "fake" at the end of its
// name, so a failure tells which of the two differs.
INSTANTIATE_TEST_SUITE_P(Files, EitherFileSystem,
                         testing::Values(Kind{"kernel", [] { return std::make_unique<KernelWorld>(); }},
                                         Kind{"fake", [] { return std::make_unique<FakeWorld>(); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// The kernel's write at the file-size limit: the write that reaches it is
// cut short there, the next moves nothing (EFBIG, SIGXFSZ ignored).
TEST(KernelFiles, AWriteAtTheFileSizeLimitIsCutShort)
{
    test::TempDir dir;
    const std::string path = dir / "full.bin";
    const Bytes data = pattern(16384, 8);
    // The size limit and the ignored signal hold for a whole process, so they are set in a child
    // and do not reach the other tests. The returned code tells which step went wrong.
    const int code = test::run_in_child([&] {
        // By default this signal ends the process; ignored, it lets the write come back with an
        // error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        File* file = file_open(path.c_str(), "w+b");
        if (file == nullptr) return 10;
        if (file_write(file, data.data(), data.size()) != 16384) return 11;
        // Of the second 16384 bytes only 3616 fit below the limit of 20000.
        if (file_write(file, data.data(), data.size()) != 20000 - 16384) return 12;
        if (file_write(file, data.data(), data.size()) != 0) return 13;
        // The file takes its name at this close even though its last write failed: the parent
        // finds 20000 bytes under the path.
        file_close(file);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::filesystem::file_size(path), 20000u);
}

TEST(KernelFiles, ASymbolicLinkIsFollowed)
{
    test::TempDir dir;
    dir.write("target", std::string(300, 'x'));
    std::filesystem::create_symlink(dir / "target", dir / "link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    uint64_t size = 0;
    EXPECT_TRUE(file_stat((dir / "link").c_str(), size));
    EXPECT_EQ(size, 300u);
    // The link itself exists, but the file it names was never made, so the look-up finds nothing.
    EXPECT_FALSE(file_stat((dir / "dangling").c_str(), size));
}

// A FIFO put in a file's place after its look-up does not hold the open.
TEST(KernelFiles, OpeningAFifoForReadingDoesNotWaitForAWriter)
{
    test::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open of a FIFO for reading waits until someone opens it for writing. Nobody
    // does here, so waiting would hang the test; without a writer the read gives 0.
    File* file = file_open(fifo.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char byte = 0;
    EXPECT_EQ(file_read(file, &byte, 1), 0u);
    file_close(file);
}

// The member puts the fake in use for each test, so the tests call the file_ functions as a
// command does and use files to arrange and inspect.
class Fake : public testing::Test {
protected:
    test::FakeFiles files;
};

TEST_F(Fake, ADeniedFileIsFoundButDoesNotOpen)
{
    files.put("locked", pattern(32768, 9));
    files.deny("locked");
    uint64_t size = 0;
    // Permission matters at the open, not at the look-up, so a command can learn the size of a
    // file it cannot read.
    EXPECT_TRUE(file_stat("locked", size));
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(file_open("locked", "rb"), nullptr);
    EXPECT_EQ(file_open("locked", "w+b"), nullptr);
    EXPECT_EQ(files.contents("locked"), pattern(32768, 9)) << "a refused create empties nothing";
}

TEST_F(Fake, TheDiskFillsInTheMiddleOfAWrite)
{
    files.disk_room = 20000;
    const Bytes data = pattern(16384, 10);
    File* file = file_open("out", "w+b");
    ASSERT_NE(file, nullptr);
    // The first write leaves 3616 bytes of room, the second takes them all and comes back short,
    // and the third finds none.
    EXPECT_EQ(file_write(file, data.data(), data.size()), 16384u);
    EXPECT_EQ(file_write(file, data.data(), data.size()), 20000u - 16384u);
    EXPECT_EQ(file_write(file, data.data(), data.size()), 0u);
    file_close(file);
    EXPECT_EQ(files.size("out"), 20000u);
    EXPECT_EQ(files.open_count(), 0u);
}

TEST_F(Fake, ActionsAndFailuresComeAtTheirPoint)
{
    files.put("a", pattern(30000, 11));
    files.after(test::FakeFiles::Op::stat, 1, [&] { files.resize("a", 100); });
    // Reads are counted apart from stats and opens, so this hits the second read whatever else
    // happens in between.
    files.fail(test::FakeFiles::Op::read, 2);
    uint64_t size = 0;
    EXPECT_TRUE(file_stat("a", size));
    EXPECT_EQ(size, 30000u) << "the action comes after the stat's answer";
    EXPECT_TRUE(file_stat("a", size));
    EXPECT_EQ(size, 100u) << "and only once";
    File* file = file_open("a", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[64];
    EXPECT_EQ(file_read(file, buffer, 10), 10u);
    // The failed read does not move the offset, so the next one goes on from byte 10 and still
    // finds its 10 bytes in the file of 100.
    EXPECT_EQ(file_read(file, buffer, 10), 0u);
    EXPECT_EQ(file_read(file, buffer, 10), 10u);
    EXPECT_EQ(files.open_count(), 1u);
    file_close(file);
    EXPECT_EQ(files.log, (std::vector<std::string>{"stat a", "stat a", "open rb a", "read 10: 10",
                                                   "read 10: 0", "read 10: 10", "close a"}));
}

TEST_F(Fake, AFailedCloseLeavesTheNameAsItWas)
{
    files.put("back.gb", pattern(100, 12));
    // The close is the only step that fails: the 50 bytes are written in full, and just the return
    // value of file_close() tells that the name does not hold them.
    files.fail(test::FakeFiles::Op::close, 1);
    File* file = file_open("back.gb", "w+b");
    ASSERT_NE(file, nullptr);
    const Bytes data = pattern(50, 13);
    EXPECT_EQ(file_write(file, data.data(), data.size()), 50u);
    EXPECT_FALSE(file_close(file));
    EXPECT_EQ(files.contents("back.gb"), pattern(100, 12));
    EXPECT_EQ(files.log.back(), "close back.gb: failed");
}

TEST_F(Fake, ASparseFileReadsAsZeros)
{
    // The size is 4 GiB plus 32768. Kept in 32 bits it would shrink to 32768 and look like a small
    // file, so the test also shows that sizes stay 64 bits wide.
    files.put_sized("huge", 0x100008000ull);
    uint64_t size = 0;
    EXPECT_TRUE(file_stat("huge", size));
    EXPECT_EQ(size, 0x100008000ull);
    File* file = file_open("huge", "rb");
    ASSERT_NE(file, nullptr);
    // The first byte starts as 1, so the zero found later must come from the read and not from the
    // initialiser.
    uint8_t buffer[16] = {1};
    EXPECT_EQ(file_read(file, buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(buffer[0], 0);
    file_close(file);
}

}  // namespace
