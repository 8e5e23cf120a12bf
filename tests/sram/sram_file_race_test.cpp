// A save file that changes between its look-up and its reading: it shrinks
// (the look-up's size promised more than the read finds) or disappears
// (the open fails). The test binary is linked with the look-up wrapped, so
// the change happens exactly after the size was taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/state.h"
#include "sram/sram_transfer.h"
#include "tests/sram/sram_fixture.h"

namespace {
// What happens to the file right after it has been looked up.
std::optional<uintmax_t> shrink_to;
bool vanish = false;
}  // namespace

// Linked with --wrap for the mangled name of bool look_up_file().
extern "C" bool __real__Z12look_up_filev();
extern "C" bool __wrap__Z12look_up_filev()
{
    bool found = __real__Z12look_up_filev();
    if (found && shrink_to) std::filesystem::resize_file(file_name, *shrink_to);
    if (found && vanish) std::filesystem::remove(file_name);
    return found;
}

namespace sram_test {
namespace {

constexpr uint32_t bank_bytes = 8192;

class SramFileRace : public SramFixture {
protected:
    void SetUp() override
    {
        SramFixture::SetUp();
        start(flash_config(sim::Flash::mx16, 128 * kb));
        original = random_bytes(128 * kb, 91);
        set_sram(original);
    }

    void TearDown() override
    {
        shrink_to.reset();
        vanish = false;
        SramFixture::TearDown();
    }

    std::string run(uint8_t (*routine)(), uint8_t code, uint8_t bank_num = 0)
    {
        command(code, path("race.sav"), bank_num);
        test::begin_capture();
        uint8_t status = routine();
        std::string output = test::end_capture();
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(fptr, nullptr);
        return output;
    }

    std::vector<uint8_t> original;
};

// The first 32 KB block is written, then the second read comes up short:
// banks 0-3 are new, the others keep their contents.
TEST_F(SramFileRace, WholeLoadOfShrunkFileStopsAfterTheBlocksRead)
{
    std::vector<uint8_t> data = random_bytes(65536, 92);
    write_file(path("race.sav"), data);
    shrink_to = 40000;
    EXPECT_EQ(run(write_all_sram_from_file, cmd_load_all_sram),
              "file length= 65536\n.read error!!!\a\nload file error\n");
    std::vector<uint8_t> expected = original;
    std::copy(data.begin(), data.begin() + 4 * bank_bytes, expected.begin());
    EXPECT_EQ(sram(), expected);
}

TEST_F(SramFileRace, BankLoadOfShrunkFileWritesNothing)
{
    write_file(path("race.sav"), random_bytes(bank_bytes, 93));
    shrink_to = 100;
    EXPECT_EQ(run(write_8k_sram_from_file, cmd_load_sram_bank, 2),
              "file length= 8192\nread error!!!\a\nload file error\n");
    EXPECT_EQ(sram(), original);
}

TEST_F(SramFileRace, LoadOfVanishedFileFailsToOpen)
{
    write_file(path("race.sav"), random_bytes(32768, 94));
    vanish = true;
    EXPECT_EQ(run(write_all_sram_from_file, cmd_load_all_sram), "file length= 32768\nopen error !!!\a\n");

    write_file(path("race.sav"), random_bytes(bank_bytes, 95));
    EXPECT_EQ(run(write_8k_sram_from_file, cmd_load_sram_bank, 2), "file length= 8192\nopen error !!!\a\n");
    EXPECT_EQ(sram(), original);
}

}  // namespace
}  // namespace sram_test
