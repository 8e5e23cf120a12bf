// mGBA's cartridge in its own process, as a run on the bench reaches it:
// its state and its save survive from one process to the next, as the
// bench keeps them between runs, and a run that goes without ending it
// still leaves its save.

#include "sim/bench/cartridge_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

class CartridgeProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef KFL14_HAVE_MGBA
        GTEST_SKIP()
            << "libmgba is not installed (tools/deps.sh installs libmgba-dev): kfl14-sim runs no mGBA";
#endif
        ASSERT_EQ(sim({"mkrom", "game.gb", "--size", "128K", "--type", "mbc5", "--ram", "32K"}).code, 0);
        const test::Result made = sim({"new", "bench", "--cartridge", "mgba", "--rom", "game.gb"});
        ASSERT_EQ(made.code, 0) << made.err;
        rom_ = test::read_bytes(dir_ / "game.gb");
    }
    test::Result sim(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14-sim"), args, dir_.path(), {}, dir_.path());
    }
    std::unique_ptr<sim::CartridgeProcess> start()
    {
        std::string error;
        std::unique_ptr<sim::CartridgeProcess> cart = sim::CartridgeProcess::start(dir_ / "bench", error);
        EXPECT_TRUE(cart) << error;
        return cart;
    }

    test::TempDir dir_;
    std::vector<uint8_t> rom_;
};

TEST_F(CartridgeProcessTest, StateAndSaveOutliveTheProcess)
{
    std::vector<uint8_t> state;
    {
        std::unique_ptr<sim::CartridgeProcess> cart = start();
        ASSERT_TRUE(cart);
        cart->write(0x2000, 5);  // ROM bank 5
        cart->write(0x0000, 0x0A);
        cart->write(0x4000, 2);  // RAM bank 2
        cart->write(0xA123, 0x5C);
        EXPECT_EQ(cart->read(0x4000), rom_[5 * 0x4000]);
        state = cart->save_state();
        EXPECT_EQ(state.size(), cart->state_size());
        std::string error;
        EXPECT_TRUE(cart->finish(error)) << error;
    }
    EXPECT_EQ(test::read_bytes(dir_ / "bench/sram.bin").at(2 * 0x2000 + 0x123), 0x5C);

    std::unique_ptr<sim::CartridgeProcess> cart = start();
    ASSERT_TRUE(cart);
    // Just powered on: bank 1, the RAM disabled.
    EXPECT_EQ(cart->read(0x4000), rom_[1 * 0x4000]);
    ASSERT_TRUE(cart->load_state(state));
    EXPECT_EQ(cart->read(0x4000), rom_[5 * 0x4000]);
    EXPECT_EQ(cart->read(0xA123), 0x5C);
    EXPECT_FALSE(cart->load_state(std::vector<uint8_t>(10, 0)));
}

TEST_F(CartridgeProcessTest, ARunThatGoesWithoutEndingItKeepsTheSave)
{
    {
        std::unique_ptr<sim::CartridgeProcess> cart = start();
        ASSERT_TRUE(cart);
        cart->write(0x0000, 0x0A);
        cart->write(0xB000, 0x77);
        EXPECT_EQ(cart->read(0xB000), 0x77);
    }  // gone without finish(): the socket closes
    EXPECT_EQ(test::read_bytes(dir_ / "bench/sram.bin").at(0x1000), 0x77);
}

TEST_F(CartridgeProcessTest, ABenchOfTheBenchsOwnCartridgeIsRefused)
{
    ASSERT_EQ(sim({"new", "own", "--flash", "none", "--rom", "game.gb"}).code, 0);
    std::string error;
    EXPECT_FALSE(sim::CartridgeProcess::start(dir_ / "own", error));
    EXPECT_NE(error.find("holds the bench's own cartridge"), std::string::npos) << error;
}

}  // namespace
