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

// How the game reaches the save: the RAM through its banks, or the MBC7's
// EEPROM through its lines.
enum class Reach { ram, eeprom };

struct SaveCase {
    const char* name;
    const char* type;  // kfl14-sim mkrom --type
    const char* ram;
    const char* size;
    Reach reach;
    test::GameRam game;
    size_t ram_bytes;                  // the save, as the bench's sram.bin holds it
    std::vector<std::string> backup;   // the kfl14 command that writes game.sav
    std::vector<std::string> restore;  // and the one that loads mgba.sav
    // mGBA reads the file as the cartridge held it. False: mGBA 0.10 takes
    // a 512-byte MBC2 save (one cell a byte, as most emulators keep it) as
    // 256 bytes of two cells each, and reads it wrong.
    bool mgba_reads_it = true;
};

const std::vector<std::string> backup_save = {"--backup-save", "game.sav"};
const std::vector<std::string> restore_save = {"--restore-save", "mgba.sav"};
constexpr size_t kb = 1024;

const SaveCase cases[] = {
    {"ram_2k", "mbc1", "2K", "64K", Reach::ram, test::GameRam::mbc1, 2 * kb, backup_save, restore_save},
    {"ram_8k", "mbc5", "8K", "64K", Reach::ram, test::GameRam::banked, 8 * kb, backup_save, restore_save},
    {"ram_32k", "mbc3", "32K", "64K", Reach::ram, test::GameRam::banked, 32 * kb, backup_save, restore_save},
    {"ram_64k", "mbc5", "64K", "64K", Reach::ram, test::GameRam::banked, 64 * kb, backup_save, restore_save},
    {"ram_128k", "mbc5", "128K", "64K", Reach::ram, test::GameRam::banked, 128 * kb, backup_save,
     restore_save},
    {"mbc1_32k", "mbc1", "32K", "128K", Reach::ram, test::GameRam::mbc1, 32 * kb, backup_save, restore_save},
    {"mbc2_256",
     "mbc2",
     "0",
     "64K",
     Reach::ram,
     test::GameRam::mbc2,
     512,
     {"--backup-save", "game.sav", "--mbc2-save", "256"},
     restore_save},
    {"mbc2_512", "mbc2", "0", "64K", Reach::ram, test::GameRam::mbc2, 512, backup_save, restore_save, false},
    {"camera", "camera", "128K", "64K", Reach::ram, test::GameRam::banked, 128 * kb, backup_save,
     restore_save},
    {"mbc7", "0x22", "0", "64K", Reach::eeprom, test::GameRam::banked, 256, backup_save, restore_save},
    // The specified commands, where their file is the emulators' size.
    {"mbc5_32k_bsa",
     "mbc5",
     "32K",
     "64K",
     Reach::ram,
     test::GameRam::banked,
     32 * kb,
     {"-bsa", "game.sav"},
     {"-lsa", "mgba.sav"}},
    {"mbc5_128k_bsc",
     "mbc5",
     "128K",
     "64K",
     Reach::ram,
     test::GameRam::banked,
     128 * kb,
     {"-bsc", "game.sav"},
     {"-lsc", "mgba.sav"}},
    {"camera_bsc",
     "camera",
     "128K",
     "64K",
     Reach::ram,
     test::GameRam::banked,
     128 * kb,
     {"-bsc", "game.sav"},
     {"-lsc", "mgba.sav"}},
};

// The EEPROM's words as the bench keeps them: word n at bytes 2n (bits
// 15-8) and 2n + 1.
std::vector<uint16_t> eeprom_words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t n = 0; n < words.size(); ++n)
        words[n] = static_cast<uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]);
    return words;
}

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
        // The MBC2's cells hold four bits.
        if (c.game == test::GameRam::mbc2)
            for (uint8_t& b : ram_) b &= 0x0F;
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
    const test::Result backup = kfl14(c.backup);
    ASSERT_EQ(backup.code, 0) << backup.err;

    std::string error;
    std::unique_ptr<sim::MgbaCartridge> cart =
        sim::MgbaCartridge::open(test::read_bytes(at("game.gb")), test::read_bytes(at("game.sav")), error);
    ASSERT_TRUE(cart) << error;
    if (c.reach == Reach::eeprom) {
        EXPECT_EQ(test::game_read_eeprom(*cart), eeprom_words(ram_));
        return;
    }
    const std::vector<uint8_t> read = test::game_read_ram(*cart, c.game, c.ram_bytes);
    if (c.mgba_reads_it) {
        EXPECT_EQ(read, ram_);
    } else {
        size_t wrong = 0;
        for (size_t n = 0; n < ram_.size(); ++n) wrong += read[n] != ram_[n];
        EXPECT_GT(wrong, ram_.size() / 2) << "mGBA reads this save right now: the row and the note change";
    }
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
    if (c.reach == Reach::eeprom)
        ASSERT_TRUE(test::game_write_eeprom(*cart, eeprom_words(ram_)));
    else
        test::game_write_ram(*cart, c.game, ram_);
    test::write_bytes(at("mgba.sav"), cart->save_file());

    const test::Result restore = kfl14(c.restore);
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(test::read_bytes(at("bench/sram.bin")), ram_);
#endif
}

INSTANTIATE_TEST_SUITE_P(Saves, MgbaSave, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<SaveCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
