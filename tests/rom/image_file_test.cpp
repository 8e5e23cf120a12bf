// ROM image files: look-up, size rule, open, block reads and writes. Real
// files where the kernel's answer is the point; the file system in memory
// where a file is to shrink, be refused or fill the disk.
#include "rom/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/state.h"
#include "process/files.h"
#include "tests/process/fake_files.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Image;
using test::TempDir;

// A file of size bytes (sparse, so large sizes cost nothing).
void make_sized_file(const std::string& path, uint32_t size)
{
    // Extending the empty file with ftruncate writes no data, so a length of 2 MB takes next to no
    // time. The file reads back as zero bytes. A failed ASSERT returns from this helper alone, and
    // the calling test carries on.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
    std::fclose(f);
}

// Fixture for tests on real files. The look-up and the block operations share global state
// (file_name, fptr, filesize, num_page, mix), so each test starts from reset_state, and the
// descriptor count taken afterwards is what TearDown compares with.
class RomImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_state();
        fds_before = test::open_fd_count();
    }
    void TearDown() override
    {
        // This has to come before the count, because a test may end with the ROM file still open.
        // It also runs when fptr is already null, so close_file must accept that.
        close_file();
        EXPECT_EQ(test::open_fd_count(), fds_before) << "a file was left open";
    }
    TempDir dir;
    int fds_before = 0;
};

// The same idea for the file system in memory. The files member is built before SetUp and outlives
// TearDown, so close_file still reaches it. Leaks are counted by the fake itself, as no kernel
// descriptor is involved.
class RomImageFakeTest : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    void TearDown() override
    {
        close_file();
        EXPECT_EQ(files.open_count(), 0u) << "a file was left open";
    }
    test::FakeFiles files;
};

// banks counts 16 KB units and is compared for accepted sizes: 32768 / 16384 = 2 and 2097152 /
// 16384 = 128. Refused rows carry a 0 that no check reads.
struct SizeCase {
    uint32_t size;
    uint32_t limit;
    bool accepted;
    uint8_t banks;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter of a failed
// case; without it the struct would show as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " bytes, limit " << c.limit; }

class RomSizeRuleTest : public RomImageFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RomSizeRuleTest, LengthLineThenVerdict)
{
    const SizeCase& c = GetParam();
    std::string path = dir / "image.gb";
    Image data(c.size);
    // k * 13 alone repeats every 256 bytes. Adding k >> 9 shifts the pattern by one every 512
    // bytes, so byte 0 is 0 but byte 512 is 1, and a read from the wrong offset does not match.
    for (size_t k = 0; k < data.size(); k++) data[k] = static_cast<uint8_t>(k * 13 + (k >> 9));
    test::write_bytes(path, data);
    // file_name receives a pointer into path, so path has to stay alive and unchanged until the
    // open is over.
    file_name = path.c_str();
    maxfilesize = c.limit;
    // No accepted row expects 0xEE (238), so a matching bank count proves that the open stored it.
    num_page = 0xEE;

    test::begin_capture();
    uint8_t status = open_rom_image(true);
    std::string out = test::end_capture();

    std::string expected = "file length= " + std::to_string(c.size) + "\n";
    // The size is recorded before the verdict, so it is checked for refused files too.
    EXPECT_EQ(filesize, c.size);
    if (c.accepted) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(num_page, c.banks);
        ASSERT_NE(fptr, nullptr);
        // Open for reading at offset 0: the first block read is the file's first.
        EXPECT_EQ(read_8k_file(), 0);
        EXPECT_EQ(0, std::memcmp(mix.buffer, data.data(), 0x2000));
    } else {
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(out, expected + "filesize error!\a\n");
        EXPECT_EQ(fptr, nullptr);
    }
}

// The rows sit on both sides of each edge. 32767 and 32769 surround the smallest size, 49152 is
// three banks and still refused, and 557056 is the 0x80000 limit plus 32 KB. 2097152 appears twice
// with different limits, so the test name has to include the limit to stay unique.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RomSizeRuleTest,
    ::testing::Values(SizeCase{0, 0x200000, false, 0}, SizeCase{16384, 0x200000, false, 0},
                      SizeCase{32767, 0x200000, false, 0}, SizeCase{32768, 0x200000, true, 2},
                      SizeCase{32769, 0x200000, false, 0}, SizeCase{49152, 0x200000, false, 0},
                      SizeCase{65536, 0x200000, true, 4}, SizeCase{524288, 0x80000, true, 32},
                      SizeCase{557056, 0x80000, false, 0}, SizeCase{2097152, 0x80000, false, 0},
                      SizeCase{2097152, 0x200000, true, 128}, SizeCase{2097152 + 32768, 0x200000, false, 0}),
    [](const auto& tp) {
        return std::to_string(tp.param.size) + "_bytes_limit_" + std::to_string(tp.param.limit);
    });

// maxfilesize is not set here, so the 64 KB file depends on reset_state leaving a limit of at
// least that much.
TEST_F(RomImageFileTest, WithoutLengthLineOnlyTheVerdictShows)
{
    std::string good = dir / "good.gb";
    std::string bad = dir / "bad.gb";
    make_sized_file(good, 0x10000);
    make_sized_file(bad, 49152);

    file_name = good.c_str();
    test::begin_capture();
    EXPECT_EQ(open_rom_image(false), 0);
    EXPECT_EQ(test::end_capture(), "");
    close_file();

    file_name = bad.c_str();
    test::begin_capture();
    EXPECT_EQ(open_rom_image(false), 0xFF);
    EXPECT_EQ(test::end_capture(), "filesize error!\a\n");
    EXPECT_EQ(filesize, 49152u);
}

// 4 GB and 32 KB: kept to 32 bits the size would read as 32 KB.
TEST_F(RomImageFakeTest, SizeBeyondFourGigabytesIsRefused)
{
    files.put_sized("huge.gb", 0x100008000ull);
    file_name = "huge.gb";
    test::begin_capture();
    EXPECT_EQ(open_rom_image(true), 0xFF);
    // The printed length stops at the largest 32-bit value, 4294967295, instead of wrapping to
    // 32768, a size that the rule would accept.
    EXPECT_EQ(test::end_capture(), "file length= 4294967295\nfilesize error!\a\n");
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(files.log, std::vector<std::string>{"stat huge.gb"}) << "refused before any open";
}

TEST_F(RomImageFileTest, OnlyOrdinaryFilesAreFound)
{
    std::string fifo = dir / "pipe";
    // Opening a FIFO for reading blocks until a writer appears, so an open before the file type
    // check would hang the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = dir / "folder.gb";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string missing = dir / "missing.gb";
    // A regular file used as a directory makes the look-up fail with a different system error than
    // a missing name, yet the result has to be the same.
    std::string under_file = (dir / "plain") + "/inner.gb";
    make_sized_file(dir / "plain", 0x8000);

    const char* names[] = {nullptr,      missing.c_str(), folder.c_str(),
                           fifo.c_str(), "/dev/zero",     under_file.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name == nullptr ? "no file name" : name);
        file_name = name;
        // The value must survive the call: when nothing is found, the size of the previous file is
        // not overwritten.
        filesize = 12345;
        test::begin_capture();
        uint8_t status = open_rom_image(true);
        std::string out = test::end_capture();
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(out, "file not found!\a\n");
        EXPECT_EQ(fptr, nullptr);
        EXPECT_EQ(filesize, 12345u);
    }
}

// Found, of a size the rule takes, but its permissions refuse the user.
TEST_F(RomImageFakeTest, UnreadableFileIsAnOpenError)
{
    files.put("locked.gb", std::vector<uint8_t>(0x8000, 0x11));
    // The refusal is set in the fake because real permission bits do not stop a test run as root.
    files.deny("locked.gb");
    file_name = "locked.gb";
    num_page = 0;
    test::begin_capture();
    EXPECT_EQ(open_rom_image(true), 0xFF);
    EXPECT_EQ(test::end_capture(), "file length= 32768\nopen error !!!\a\n");
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(num_page, 2) << "the bank count comes before the open";
}

// progress is the exact output of one successful read, which is empty for the two smaller blocks
// and a single dot for 32 KB.
struct ReadCase {
    const char* name;
    uint8_t (*read)();
    size_t size;
    const char* progress;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RomBlockReadTest : public RomImageFakeTest, public ::testing::WithParamInterface<ReadCase> {};

// A file holding one whole block and a bit: the first read fills exactly the
// block in one request, the second comes up short, reports it and closes
// the file.
TEST_P(RomBlockReadTest, WholeBlockThenShortBlock)
{
    const ReadCase& c = GetParam();
    Image data = test::make_image({.size = 0x10000, .seed = 7});
    // The largest block plus 100 bytes is 32868, below the 65536 bytes generated, so this cuts the
    // image down in every case and adds no zero padding.
    data.resize(c.size + 100);
    files.put("block.bin", data);
    fptr = file_open("block.bin", "rb");
    ASSERT_NE(fptr, nullptr);
    // The fill value marks bytes the read has not touched, which the loop below relies on.
    std::memset(mix.buffer, 0xA5, sizeof mix.buffer);

    test::begin_capture();
    uint8_t first = c.read();
    std::string out = test::end_capture();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(out, c.progress);
    EXPECT_EQ(0, std::memcmp(mix.buffer, data.data(), c.size));
    for (size_t k = c.size; k < sizeof mix.buffer; k++)
        ASSERT_EQ(mix.buffer[k], 0xA5) << "byte " << k << " beyond the block was written";

    test::begin_capture();
    uint8_t second = c.read();
    out = test::end_capture();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(out, "read error!!!\a\n");
    EXPECT_EQ(fptr, nullptr);
    const std::string block = std::to_string(c.size);
    // Each call makes one request for the full block. For 8k the log holds 8192 of 8192, then 100
    // of 8192, and the close follows without a retry.
    EXPECT_EQ(files.log, (std::vector<std::string>{"open rb block.bin", "read " + block + ": " + block,
                                                   "read " + block + ": 100", "close block.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Blocks, RomBlockReadTest,
                         ::testing::Values(ReadCase{"8k", read_8k_file, 0x2000, ""},
                                           ReadCase{"16k", read_16k_file, 0x4000, ""},
                                           ReadCase{"32k", read_32k_file, 0x8000, "."}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The size comes from the directory; a file that shrinks after the look-up
// fails in the block read of the bank that is no longer there.
TEST_F(RomImageFakeTest, FileShrunkAfterLookUpFailsInTheRead)
{
    files.put("shrinking.gb", test::make_image({.size = 0x10000}));
    file_name = "shrinking.gb";
    test::begin_capture();
    ASSERT_EQ(open_rom_image(true), 0);
    // The handle is already open when the file drops to 24576 bytes. The first 16 KB read
    // succeeds, 8192 bytes remain, and the second read comes up short, while num_page keeps the 4
    // from the look-up.
    files.resize("shrinking.gb", 0x6000);
    EXPECT_EQ(num_page, 4);
    EXPECT_EQ(read_16k_file(), 0);
    EXPECT_EQ(read_16k_file(), 1);
    std::string out = test::end_capture();
    EXPECT_EQ(out, "file length= 65536\nread error!!!\a\n");
    EXPECT_EQ(fptr, nullptr);
}

TEST_F(RomImageFileTest, BlockWritesAppendFromTheStartOfMix)
{
    std::string path = dir / "out.bin";
    fptr = file_open(path.c_str(), "w+b");
    ASSERT_NE(fptr, nullptr);
    Image first = test::make_image({.size = 0x8000, .seed = 3});
    Image second = test::make_image({.size = 0x8000, .seed = 4});
    idx = 0x1234;  // the block operations ignore it

    test::begin_capture();
    std::memcpy(mix.buffer, first.data(), 0x8000);
    int8_t a = write_file_xxk(0x4000);
    // mix is refilled between the writes so that the file shows where the second write took its
    // bytes: from offset 0, not from 0x4000 where the first one ended.
    std::memcpy(mix.buffer, second.data(), 0x8000);
    int8_t b = write_file_xxk(0x2000);
    std::string out = test::end_capture();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(out, "..");
    // Closing first makes sure that bytes still buffered are in the file before it is read back.
    close_file();

    Image expected(first.begin(), first.begin() + 0x4000);
    expected.insert(expected.end(), second.begin(), second.begin() + 0x2000);
    EXPECT_EQ(test::read_bytes(path), expected);
}

TEST_F(RomImageFileTest, RefusedWriteClosesTheFileSilently)
{
    std::string path = dir / "readonly.bin";
    test::write_bytes(path, Image(100, 0x11));
    // A file opened for reading refuses the write whatever the user's rights are. The caller
    // learns of it from -1 and the null fptr, since nothing is printed.
    fptr = file_open(path.c_str(), "rb");
    ASSERT_NE(fptr, nullptr);
    test::begin_capture();
    int8_t status = write_file_xxk(0x4000);
    EXPECT_EQ(test::end_capture(), "");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(test::read_bytes(path), Image(100, 0x11));
}

// A disk that fills in the middle of a block: the write comes up short.
TEST_F(RomImageFakeTest, DiskFullMidBlockIsAFailedWrite)
{
    Image data = test::make_image({.size = 0x8000, .seed = 9});
    std::memcpy(mix.buffer, data.data(), 0x8000);
    // The first block takes 16384 bytes and leaves room for 3616, so the second block is cut there
    // and the file ends at 20000 bytes.
    files.disk_room = 20000;
    fptr = file_open("full.bin", "w+b");
    ASSERT_NE(fptr, nullptr);

    test::begin_capture();
    EXPECT_EQ(write_file_xxk(0x4000), 0);
    EXPECT_EQ(write_file_xxk(0x4000), -1);
    EXPECT_EQ(test::end_capture(), ".");
    EXPECT_EQ(fptr, nullptr);
    EXPECT_FALSE(files.exists("full.bin")) << "a failed write drops the file";
    Image written = files.dropped("full.bin");
    ASSERT_EQ(written.size(), 20000u);
    // Both blocks come from the start of mix.
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 0x4000, data.begin()));
    EXPECT_TRUE(std::equal(written.begin() + 0x4000, written.end(), data.begin()));
}

// A write the file system fails outright is a failed block too.
TEST_F(RomImageFakeTest, FailedWriteClosesTheFileSilently)
{
    // The second write is the one that fails, so the first block's 0x2000 bytes are in the file
    // when it is discarded.
    files.fail(test::FakeFiles::Op::write, 2);
    fptr = file_open("out.bin", "w+b");
    ASSERT_NE(fptr, nullptr);
    test::begin_capture();
    EXPECT_EQ(write_file_xxk(0x2000), 0);
    EXPECT_EQ(write_file_xxk(0x2000), -1);
    EXPECT_EQ(test::end_capture(), ".");
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(files.dropped("out.bin").size(), 0x2000u);
    EXPECT_EQ(files.log.back(), "discard out.bin");
}

}  // namespace
