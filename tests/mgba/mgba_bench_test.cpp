// kfl14's runs on a bench with mGBA's cartridge (kfl14-sim new --cartridge
// mgba) against the same runs on the bench's own model of that cartridge:
// the same standard output and exit status, the same files, but where the
// two models are known to differ (each such place is named in its row).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr size_t bank_size = 0x2000;

// Where mGBA's cartridge and the bench's own are known to read differently.
enum class Differs {
    nowhere,
    // kfl14's SRAM commands disable the RAM by writing 0xC0 to 0x0000, then
    // write 0xA0 to 0xA000 and 0xC0 to 0xA100. The MBC5 and the Camera
    // disable their RAM on any value but 0x0A (in its low nibble); mGBA's
    // keep it enabled on values other than 0x00, and take the two writes.
    stray_writes,
    // MBC3: banks 8-12 are the clock's registers, running on two clocks;
    // 0x0D-0x0F select nothing that is published: mGBA shows the register
    // of 0x0C there, the bench 0xFF. Banks 0-7 are compared.
    mbc3_beyond_ram,
    // No RAM: the bench reads 0xFF, mGBA the last value on its bus.
    no_ram,
    // 2 KB of RAM: the bench's shows it four times in the 8 KB window, as
    // the RAM's address lines end at A10; mGBA's shows other bytes past
    // 0xA7FF. The first 2 KB of each bank are compared.
    beyond_2k,
};

struct Cart {
    const char* name;
    const char* type;  // kfl14-sim mkrom --type
    const char* ram;   // --ram
    const char* size;  // --size
    Differs differs;
};

const Cart carts[] = {
    {"rom_only", "none", "0", "32K", Differs::no_ram},
    {"mbc1_2k", "mbc1", "2K", "64K", Differs::beyond_2k},
    {"mbc1_8k", "mbc1", "8K", "64K", Differs::nowhere},
    {"mbc1_32k", "mbc1", "32K", "128K", Differs::nowhere},
    {"mbc2", "mbc2", "0", "64K", Differs::nowhere},
    {"mbc3_32k", "mbc3", "32K", "64K", Differs::mbc3_beyond_ram},
    {"mbc3_timer_32k", "0x10", "32K", "64K", Differs::mbc3_beyond_ram},
    {"mbc5_8k", "mbc5", "8K", "64K", Differs::stray_writes},
    {"mbc5_32k", "mbc5", "32K", "64K", Differs::stray_writes},
    {"mbc5_64k", "mbc5", "64K", "64K", Differs::stray_writes},
    {"mbc5_128k", "mbc5", "128K", "128K", Differs::stray_writes},
    {"mbc7", "0x22", "0", "64K", Differs::nowhere},
    {"camera", "camera", "128K", "64K", Differs::stray_writes},
};

// Every byte of the save files the same, but where the row says they differ.
// known counts the bytes where the row's difference showed.
void expect_same_save(const Cart& cart, const std::vector<uint8_t>& mgba, const std::vector<uint8_t>& ours,
                      const std::string& what, size_t& known)
{
    ASSERT_EQ(mgba.size(), ours.size()) << what;
    // An MBC3 clock's trailer holds two clocks that ran apart (and take the
    // values written into their registers each in its own way): the RAM
    // before it is compared; the clock has a test of its own.
    const size_t compared = ours.size() % bank_size == 48 ? ours.size() - 48 : ours.size();
    size_t differing = 0;
    for (size_t n = 0; n < compared; ++n) {
        const size_t bank = n / bank_size;
        const size_t offset = n % bank_size;
        switch (cart.differs) {
        case Differs::nowhere: break;
        case Differs::stray_writes:
            if ((offset == 0x000 && mgba[n] == 0xA0) || (offset == 0x100 && mgba[n] == 0xC0)) {
                known += mgba[n] != ours[n];
                continue;
            }
            break;
        case Differs::mbc3_beyond_ram:
            if (bank >= 8) {
                known += bank >= 13 && ours[n] == 0xFF && mgba[n] == mgba[12 * bank_size + offset];
                continue;
            }
            break;
        case Differs::beyond_2k:
            if (offset >= 0x800) {
                known += mgba[n] != ours[n];
                continue;
            }
            break;
        case Differs::no_ram: EXPECT_EQ(ours[n], 0xFF) << what << " byte " << n; continue;
        }
        if (mgba[n] != ours[n] && ++differing <= 4)
            ADD_FAILURE() << what << ": byte 0x" << std::hex << n << " is 0x" << unsigned{mgba[n]}
                          << " through mGBA's cartridge, 0x" << unsigned{ours[n]} << " through the bench's";
    }
    EXPECT_EQ(differing, 0u) << what;
}

class MgbaBench : public testing::TestWithParam<Cart> {
protected:
    test::Result sim(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14-sim"), args, dir_.path(), {}, dir_.path());
    }
    test::Result kfl14(const std::string& bench, const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14"), args, dir_.path(), {"KFL14_SIM=" + bench},
                                 dir_.path());
    }
    std::string at(const std::string& name) const { return dir_ / name; }

    test::TempDir dir_;
};

TEST_P(MgbaBench, RunsAsOnTheBenchsOwnModel)
{
#ifndef KFL14_HAVE_MGBA
    GTEST_SKIP()
        << "libmgba is not installed (tools/deps.sh installs libmgba-dev): no mGBA cartridge to compare";
#endif
    const Cart& cart = GetParam();
    ASSERT_EQ(sim({"mkrom", "game.gb", "--size", cart.size, "--type", cart.type, "--ram", cart.ram}).code, 0);
    const test::Result made = sim({"new", "mgba", "--cartridge", "mgba", "--rom", "game.gb"});
    ASSERT_EQ(made.code, 0) << made.err;
    ASSERT_EQ(sim({"new", "ours", "--flash", "none", "--rom", "game.gb"}).code, 0);

    std::mt19937 random(7);
    std::vector<uint8_t> save(128 * 1024);
    for (uint8_t& b : save) b = static_cast<uint8_t>(random());
    test::write_bytes(at("in.sav"), save);

    // Each command on both benches, in turn; the SRAM commands leave the
    // file they write under the bench's name.
    const std::vector<std::vector<std::string>> commands = {
        {"-b", "@.gb"},
        {"-v", "game.gb"},
        {"-lsc", "in.sav"},
        {"-bsc", "@.full.sav"},
        {"-lsa", "in.sav"},
        {"-bsa", "@.sav"},
        {"-bs0", "@.0.sav"},
        {"-ls1", "in.sav"},
        {"-bsc", "@.end.sav"},
        {"--restore-save", "in.sav"},
        {"--backup-save", "@.emu.sav"},
        {"--backup-save", "@.256.sav", "--mbc2-save", "256"}};
    size_t known = 0;
    for (const std::vector<std::string>& command : commands) {
        test::Result result[2];
        const char* benches[2] = {"mgba", "ours"};
        for (int b = 0; b < 2; ++b) {
            std::vector<std::string> args = command;
            for (std::string& arg : args)
                if (arg[0] == '@') arg = benches[b] + arg.substr(1);
            result[b] = kfl14(benches[b], args);
        }
        const std::string what = std::string(cart.name) + " " + command[0];
        EXPECT_EQ(result[0].out, result[1].out) << what;
        EXPECT_EQ(result[0].code, result[1].code) << what << ": " << result[0].err;
        if (command[1][0] != '@') continue;
        const std::string suffix = command[1].substr(1);
        ASSERT_EQ(test::file_exists(at("mgba" + suffix)), test::file_exists(at("ours" + suffix))) << what;
        if (!test::file_exists(at("ours" + suffix))) continue;
        if (command[0] == "-b")
            EXPECT_EQ(test::read_bytes(at("mgba" + suffix)), test::read_bytes(at("ours" + suffix))) << what;
        else
            expect_same_save(cart, test::read_bytes(at("mgba" + suffix)),
                             test::read_bytes(at("ours" + suffix)), what, known);
    }
    // The difference a row names is there: when mGBA changes, the row does.
    if (cart.differs != Differs::nowhere && cart.differs != Differs::no_ram) {
        EXPECT_GT(known, 0u) << cart.name << ": the two models no longer differ where the row says";
    }
}

INSTANTIATE_TEST_SUITE_P(Mappers, MgbaBench, testing::ValuesIn(carts),
                         [](const testing::TestParamInfo<Cart>& row) { return std::string(row.param.name); });

}  // namespace
