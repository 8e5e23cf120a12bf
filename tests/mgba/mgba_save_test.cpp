// Saves between kfl14 and mGBA, both ways, through mGBA's own mapper: a
// save kfl14 wrote from the bench's cartridge, loaded into mGBA with the
// ROM, reads as a game reads it exactly as the cartridge held it; a save
// mGBA wrote after a game wrote its RAM, loaded onto the bench's cartridge
// by kfl14, leaves that RAM in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/mgba/game_ram.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#ifdef KFL14_HAVE_MGBA
#include "sim/mgba/mgba_cartridge.h"
#endif

namespace {

struct SaveCase {
    const char* name;
    const char* type;  // kfl14-sim mkrom --type
    const char* ram;
    const char* size;
    test::GameRam game;
    size_t ram_bytes;     // the RAM, as the bench's sram.bin holds it
    const char* backup;   // the kfl14 command that writes the save
    const char* restore;  // and the one that loads it
};

const SaveCase cases[] = {
    {"mbc1_32k", "mbc1", "32K", "128K", test::GameRam::mbc1, 32 * 1024, "-bsa", "-lsa"},
    {"mbc3_32k", "mbc3", "32K", "64K", test::GameRam::banked, 32 * 1024, "-bsa", "-lsa"},
    {"mbc5_32k", "mbc5", "32K", "64K", test::GameRam::banked, 32 * 1024, "-bsa", "-lsa"},
    {"mbc5_128k", "mbc5", "128K", "64K", test::GameRam::banked, 128 * 1024, "-bsc", "-lsc"},
    {"camera", "camera", "128K", "64K", test::GameRam::banked, 128 * 1024, "-bsc", "-lsc"},
};

class MgbaSave : public testing::TestWithParam<SaveCase> {
protected:
    void SetUp() override
    {
        const SaveCase& c = GetParam();
        ASSERT_EQ(sim({"mkrom", "game.gb", "--size", c.size, "--type", c.type, "--ram", c.ram}).code, 0);
        ASSERT_EQ(sim({"new", "bench", "--flash", "none", "--rom", "game.gb"}).code, 0);
        std::mt19937 random(11);
        ram_.resize(c.ram_bytes);
        for (uint8_t& b : ram_) b = static_cast<uint8_t>(random());
    }
    test::Result sim(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14-sim"), args, dir_.path(), {}, dir_.path());
    }
    test::Result kfl14(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14"), args, dir_.path(), {"KFL14_SIM=bench"},
                                 dir_.path());
    }
    std::string at(const std::string& name) const { return dir_ / name; }

    test::TempDir dir_;
    std::vector<uint8_t> ram_;
};

TEST_P(MgbaSave, KflSaveReadsInMgbaAsTheCartridgeHeldIt)
{
#ifndef KFL14_HAVE_MGBA
    GTEST_SKIP()
        << "libmgba is not installed (tools/deps.sh installs libmgba-dev): no mGBA to load saves into";
#else
    const SaveCase& c = GetParam();
    // The cartridge holds ram_ (sram.bin is the bench's RAM itself).
    test::write_bytes(at("bench/sram.bin"), ram_);
    const test::Result backup = kfl14({c.backup, "game.sav"});
    ASSERT_EQ(backup.code, 0) << backup.err;

    std::string error;
    std::unique_ptr<sim::MgbaCartridge> cart =
        sim::MgbaCartridge::open(test::read_bytes(at("game.gb")), test::read_bytes(at("game.sav")), error);
    ASSERT_TRUE(cart) << error;
    EXPECT_EQ(cart->ram_size(), c.ram_bytes);
    EXPECT_EQ(test::game_read_ram(*cart, c.game, c.ram_bytes), ram_);
#endif
}

TEST_P(MgbaSave, MgbaSaveRestoresTheSameContent)
{
#ifndef KFL14_HAVE_MGBA
    GTEST_SKIP() << "libmgba is not installed (tools/deps.sh installs libmgba-dev): no mGBA to write saves";
#else
    const SaveCase& c = GetParam();
    std::string error;
    std::unique_ptr<sim::MgbaCartridge> cart =
        sim::MgbaCartridge::open(test::read_bytes(at("game.gb")), {}, error);
    ASSERT_TRUE(cart) << error;
    test::game_write_ram(*cart, c.game, ram_);
    test::write_bytes(at("mgba.sav"), cart->save_file());

    const test::Result restore = kfl14({c.restore, "mgba.sav"});
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(test::read_bytes(at("bench/sram.bin")), ram_);
#endif
}

INSTANTIATE_TEST_SUITE_P(Saves, MgbaSave, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<SaveCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
