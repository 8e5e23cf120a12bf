// Files held back from their place until the files they belong with are
// ready (a backup and its report), on the kernel's file system: none is in
// place before files_place_held, all are after it; files_drop_held leaves
// every name as it was; a file opened to read is closed as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process/files.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

size_t open_descriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) count++;
    return count;
}

size_t temporaries(const std::string& dir)
{
    size_t count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".kfl14-", 0) == 0) count++;
    return count;
}

class HeldFiles : public testing::Test {
protected:
    void SetUp() override
    {
        files_use(nullptr);
        dir.write("a.gb", "old backup");
        dir.write("r.txt", "old report");
        dir.write("d.dat", "a DAT");
        before = open_descriptors();
    }
    void TearDown() override { files_drop_held(); }

    // Writes text into a new file under name, and closes it.
    void write_new(const std::string& name, const std::string& text)
    {
        File* file = file_open((dir / name).c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file_write(file, text.data(), text.size()), text.size());
        ASSERT_TRUE(file_close(file));
    }
    // Reads the DAT whole, as a DAT is read, and closes it.
    void read_dat()
    {
        File* file = file_open((dir / "d.dat").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char text[16] = {};
        EXPECT_EQ(file_read(file, text, sizeof text), 5u);
        EXPECT_TRUE(file_close(file));
    }

    test::TempDir dir;
    size_t before = 0;
};

TEST_F(HeldFiles, AreAllPutInPlaceTogether)
{
    files_hold_placing();
    ASSERT_NO_FATAL_FAILURE(write_new("a.gb", "new backup"));
    EXPECT_EQ(dir.read("a.gb"), "old backup") << "held back";
    // The held file is read where it waits.
    const std::string a = dir / "a.gb";
    EXPECT_NE(std::string(file_held_data(a.c_str())), a);
    EXPECT_EQ(test::read_text(file_held_data(a.c_str())), "new backup");
    ASSERT_NO_FATAL_FAILURE(read_dat());
    EXPECT_EQ(open_descriptors(), before + 1) << "the DAT read is closed; only the backup waits";
    ASSERT_NO_FATAL_FAILURE(write_new("r.txt", "new report"));
    EXPECT_EQ(dir.read("r.txt"), "old report");

    EXPECT_TRUE(files_place_held());
    EXPECT_EQ(dir.read("a.gb"), "new backup");
    EXPECT_EQ(dir.read("r.txt"), "new report");
    EXPECT_EQ(temporaries(dir.path()), 0u);
    EXPECT_EQ(open_descriptors(), before);
    // Holding has ended: the next file takes its name when closed.
    ASSERT_NO_FATAL_FAILURE(write_new("r.txt", "later"));
    EXPECT_EQ(dir.read("r.txt"), "later");
}

TEST_F(HeldFiles, DroppedLeaveTheOlderPair)
{
    files_hold_placing();
    ASSERT_NO_FATAL_FAILURE(write_new("a.gb", "new backup"));
    ASSERT_NO_FATAL_FAILURE(write_new("r.txt", "new report"));
    files_drop_held();
    EXPECT_EQ(dir.read("a.gb"), "old backup");
    EXPECT_EQ(dir.read("r.txt"), "old report");
    EXPECT_EQ(temporaries(dir.path()), 0u);
    EXPECT_EQ(open_descriptors(), before);
    // No file of that name is held any more.
    const std::string a = dir / "a.gb";
    EXPECT_EQ(std::string(file_held_data(a.c_str())), a);
}

// The stop path drops held files as it drops any file not yet in place.
TEST_F(HeldFiles, TheStopPathDropsThem)
{
    files_hold_placing();
    ASSERT_NO_FATAL_FAILURE(write_new("a.gb", "new backup"));
    files_drop_open();
    EXPECT_EQ(dir.read("a.gb"), "old backup");
    EXPECT_EQ(temporaries(dir.path()), 0u);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(files_place_held()) << "nothing is left to place";
}

}  // namespace
