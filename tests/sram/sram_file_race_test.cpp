// A save file that changes between its look-up and its reading: it shrinks
// (the look-up's size promised more than the read finds) or disappears
// (the open fails). The files are in memory, and the change comes right
// after the look-up has taken the size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state.h"
#include "sram/sram_transfer.h"
#include "tests/platform/fake_files.h"
#include "tests/sram/sram_fixture.h"

namespace sram_test {
namespace {

class SramFileRace : public SramFixture {
protected:
    void SetUp() override
    {
        SramFixture::SetUp();
        start(flash_config(sim::Flash::mx16, 128 * kb));
        original = random_bytes(128 * kb, 91);
        set_sram(original);
    }

    // Right after the next look-up, the save file shrinks to size bytes.
    void shrink_after_look_up(uint64_t size)
    {
        files.after(test::FakeFiles::Op::stat, ++stats, [this, size] { files.resize("race.sav", size); });
    }
    // Right after the next look-up, the save file is gone.
    void vanish_after_look_up()
    {
        files.after(test::FakeFiles::Op::stat, ++stats, [this] { files.remove("race.sav"); });
    }

    std::string run(uint8_t (*routine)(), uint8_t code, uint8_t bank_num = 0)
    {
        command(code, "race.sav", bank_num);
        test::begin_capture();
        uint8_t status = routine();
        std::string output = test::end_capture();
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(fptr, nullptr);
        EXPECT_EQ(files.open_count(), 0u);
        return output;
    }

    test::FakeFiles files;
    unsigned stats = 0;
    std::vector<uint8_t> original;
};

// The first 32 KB block is written, then the second read comes up short:
// banks 0-3 are new, the others keep their contents.
TEST_F(SramFileRace, WholeLoadOfShrunkFileStopsAfterTheBlocksRead)
{
    std::vector<uint8_t> data = random_bytes(65536, 92);
    files.put("race.sav", data);
    shrink_after_look_up(40000);
    EXPECT_EQ(run(write_all_sram_from_file, cmd_load_all_sram),
              "file length= 65536\n.read error!!!\a\nload file error\n");
    std::vector<uint8_t> expected = original;
    std::copy(data.begin(), data.begin() + 4 * bank_bytes, expected.begin());
    EXPECT_EQ(sram(), expected);
}

TEST_F(SramFileRace, BankLoadOfShrunkFileWritesNothing)
{
    files.put("race.sav", random_bytes(bank_bytes, 93));
    shrink_after_look_up(100);
    EXPECT_EQ(run(write_8k_sram_from_file, cmd_load_sram_bank, 2),
              "file length= 8192\nread error!!!\a\nload file error\n");
    EXPECT_EQ(sram(), original);
}

TEST_F(SramFileRace, LoadOfVanishedFileFailsToOpen)
{
    files.put("race.sav", random_bytes(32768, 94));
    vanish_after_look_up();
    EXPECT_EQ(run(write_all_sram_from_file, cmd_load_all_sram), "file length= 32768\nopen error !!!\a\n");

    files.put("race.sav", random_bytes(bank_bytes, 95));
    vanish_after_look_up();
    EXPECT_EQ(run(write_8k_sram_from_file, cmd_load_sram_bank, 2), "file length= 8192\nopen error !!!\a\n");
    EXPECT_EQ(sram(), original);
}

}  // namespace
}  // namespace sram_test
