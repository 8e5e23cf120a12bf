// The MBC3's clock between kfl14 and mGBA: the trailer kfl14 writes after
// the RAM sets mGBA's clock as the cartridge's ran, and the trailer mGBA
// writes sets the cartridge's. Both clocks run on the host's time, so they
// agree to the few seconds a run takes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#ifdef KFL14_HAVE_MGBA
#include "sim/mgba/mgba_cartridge.h"
#endif

namespace {

struct Clock {
    unsigned days, hours, minutes, seconds;
    bool halt;
    // Seconds since day 0, 0:00:00.
    long total() const { return ((static_cast<long>(days) * 24 + hours) * 60 + minutes) * 60 + seconds; }
};

// The time a few runs take, and a second boundary either side.
constexpr long slack = 10;

class MgbaClock : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef KFL14_HAVE_MGBA
        GTEST_SKIP()
            << "libmgba is not installed (tools/deps.sh installs libmgba-dev): no mGBA clock to compare";
#endif
        ASSERT_EQ(sim({"mkrom", "game.gb", "--size", "64K", "--type", "0x10", "--ram", "32K"}).code, 0);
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
    // The bench's clock as kfl14-sim show gives it: "  clock   3:07:15:00, running".
    Clock bench_clock()
    {
        const std::string shown = sim({"show", "bench"}).out;
        const size_t at = shown.find("\n  clock   ");
        Clock c{};
        char state[16] = {};
        EXPECT_NE(at, std::string::npos) << shown;
        if (at == std::string::npos) return c;
        EXPECT_EQ(std::sscanf(shown.c_str() + at, "\n  clock %u:%u:%u:%u, %15s", &c.days, &c.hours,
                              &c.minutes, &c.seconds, state),
                  5)
            << shown;
        c.halt = std::string(state) == "halted";
        return c;
    }

    test::TempDir dir_;
};

#ifdef KFL14_HAVE_MGBA
// The clock through mGBA's bus, as a game reads it: latch, then the
// registers 0x08-0x0C.
Clock read_clock(sim::CartridgeBus& cart)
{
    cart.write(0x0000, 0x0A);
    cart.write(0x6000, 0x00);
    cart.write(0x6000, 0x01);
    uint8_t r[5];
    for (uint8_t n = 0; n < 5; ++n) {
        cart.write(0x4000, static_cast<uint8_t>(0x08 + n));
        r[n] = cart.read(0xA000);
    }
    cart.write(0x0000, 0x00);
    return Clock{.days = static_cast<unsigned>(r[3] | (r[4] & 1) << 8),
                 .hours = r[2],
                 .minutes = r[1],
                 .seconds = r[0],
                 .halt = (r[4] & 0x40) != 0};
}

// Sets it as a game does: halt, the registers, then run.
void set_clock(sim::CartridgeBus& cart, const Clock& c)
{
    cart.write(0x0000, 0x0A);
    cart.write(0x4000, 0x0C);
    cart.write(0xA000, 0x40);
    const uint8_t values[4] = {static_cast<uint8_t>(c.seconds), static_cast<uint8_t>(c.minutes),
                               static_cast<uint8_t>(c.hours), static_cast<uint8_t>(c.days & 0xFF)};
    for (uint8_t n = 0; n < 4; ++n) {
        cart.write(0x4000, static_cast<uint8_t>(0x08 + n));
        cart.write(0xA000, values[n]);
    }
    cart.write(0x4000, 0x0C);
    cart.write(0xA000, static_cast<uint8_t>(c.days >> 8 & 1));
    cart.write(0x0000, 0x00);
}
#endif

TEST_F(MgbaClock, KflsTrailerSetsMgbasClock)
{
#ifdef KFL14_HAVE_MGBA
    ASSERT_EQ(sim({"new", "bench", "--flash", "none", "--rom", "game.gb", "--clock", "300:07:15:00"}).code,
              0);
    const test::Result backup = kfl14({"--backup-save", "game.sav"});
    ASSERT_EQ(backup.code, 0) << backup.err;
    ASSERT_EQ(test::read_bytes(dir_ / "game.sav").size(), 32u * 1024 + 48);

    std::string error;
    std::unique_ptr<sim::MgbaCartridge> cart = sim::MgbaCartridge::open(
        test::read_bytes(dir_ / "game.gb"), test::read_bytes(dir_ / "game.sav"), error);
    ASSERT_TRUE(cart) << error;
    const Clock read = read_clock(*cart);
    const long set = Clock{300, 7, 15, 0, false}.total();
    EXPECT_FALSE(read.halt);
    EXPECT_GE(read.total(), set);
    EXPECT_LE(read.total(), set + slack)
        << read.days << ":" << read.hours << ":" << read.minutes << ":" << read.seconds;
#endif
}

TEST_F(MgbaClock, MgbasTrailerSetsTheCartridgesClock)
{
#ifdef KFL14_HAVE_MGBA
    ASSERT_EQ(sim({"new", "bench", "--flash", "none", "--rom", "game.gb"}).code, 0);
    std::string error;
    std::unique_ptr<sim::MgbaCartridge> cart =
        sim::MgbaCartridge::open(test::read_bytes(dir_ / "game.gb"), {}, error);
    ASSERT_TRUE(cart) << error;
    const Clock set{511, 23, 58, 30, false};
    set_clock(*cart, set);
    const Clock in_mgba = read_clock(*cart);
    EXPECT_GE(in_mgba.total(), set.total());
    EXPECT_LE(in_mgba.total(), set.total() + slack);
    test::write_bytes(dir_ / "mgba.sav", cart->save_file());
    ASSERT_EQ(test::read_bytes(dir_ / "mgba.sav").size(), 32u * 1024 + 48);

    const test::Result restore = kfl14({"--restore-save", "mgba.sav", "--clock", "stored"});
    ASSERT_EQ(restore.code, 0) << restore.err;
    const Clock on_bench = bench_clock();
    EXPECT_FALSE(on_bench.halt);
    EXPECT_GE(on_bench.total(), set.total());
    EXPECT_LE(on_bench.total(), set.total() + slack)
        << on_bench.days << ":" << on_bench.hours << ":" << on_bench.minutes << ":" << on_bench.seconds;
#endif
}

// The clock of a save's 48-byte trailer: seconds, minutes, hours, day low
// and day high as 32-bit words after the RAM.
Clock trailer_clock(const std::vector<uint8_t>& save)
{
    const size_t at = save.size() - 48;
    auto word = [&](size_t n) { return static_cast<unsigned>(save[at + 4 * n] | save[at + 4 * n + 1] << 8); };
    return Clock{.days = word(3) | (word(4) & 1) << 8,
                 .hours = word(2),
                 .minutes = word(1),
                 .seconds = word(0),
                 .halt = (word(4) & 0x40) != 0};
}

// kfl14-sim new --clock on both models: --backup-save finds the same clock
// in each, run by the other's code.
TEST_F(MgbaClock, BothModelsKeepTheClockTheyWereMadeWith)
{
#ifdef KFL14_HAVE_MGBA
    const long set = Clock{2, 23, 59, 50, false}.total();
    for (const std::vector<std::string>& model :
         {std::vector<std::string>{"--flash", "none"}, std::vector<std::string>{"--cartridge", "mgba"}}) {
        std::filesystem::remove_all(dir_ / "bench");
        std::vector<std::string> args = {"new", "bench", "--rom", "game.gb", "--clock", "2:23:59:50"};
        args.insert(args.end(), model.begin(), model.end());
        const test::Result made = sim(args);
        ASSERT_EQ(made.code, 0) << made.err;
        const test::Result backup = kfl14({"--backup-save", "game.sav"});
        ASSERT_EQ(backup.code, 0) << model[0] << ": " << backup.err;
        const Clock read = trailer_clock(test::read_bytes(dir_ / "game.sav"));
        EXPECT_GE(read.total(), set) << model[0];
        EXPECT_LE(read.total(), set + slack) << model[0] << ": " << read.days << ":" << read.hours << ":"
                                             << read.minutes << ":" << read.seconds;
        std::filesystem::remove(dir_ / "game.sav");
    }
#endif
}

}  // namespace
