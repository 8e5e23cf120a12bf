// The command rows, the card the command line needs, and "-ta", which
// writes the cartridge and then tests the SRAM.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "common/state.h"
#include "tests/sram/sram_fixture.h"

namespace {

std::vector<char*> argv_of(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Each row's options select it, and one code has one row.
TEST(CommandRows, EveryOptionSelectsItsRow)
{
    for (const command& row : commands) {
        SCOPED_TRACE(row.option);
        EXPECT_EQ(find_command(row.code), &row) << "a code has one row";
        std::vector<std::string> options = {row.bank_option ? std::string(row.option) + "7" : row.option};
        if (row.camera != nullptr) options.push_back(row.camera);
        for (const std::string& option : options) {
            reset_state();
            // "-l" keeps the code an earlier option set, so it follows
            // one that sets another.
            std::vector<std::string> args = {"kfl14", "-e", option};
            std::vector<char*> argv = argv_of(args);
            ASSERT_EQ(read_options(3, argv.data()), 0) << option;
            EXPECT_EQ(cmd, row.code == cmd_write ? cmd_erase : row.code) << option;
            const bool camera = row.camera != nullptr && option == row.camera;
            EXPECT_EQ(pocket_camera, camera ? 1 : 0);
            EXPECT_EQ(sram_bank_num, row.bank_option ? 7 : 0);
        }
    }
    EXPECT_EQ(find_command('x'), nullptr);
    EXPECT_EQ(find_command('Z'), nullptr);
}

struct NeedsCardCase {
    std::vector<std::string> args;  // without the program name
    bool needs_card;
};

const NeedsCardCase needs_card_cases[] = {
    {.args = {}, .needs_card = true},
    {.args = {"-c"}, .needs_card = false},
    {.args = {"-c", "game.gb"}, .needs_card = false},
    {.args = {"game.gb", "-c", "-l"}, .needs_card = false},
    {.args = {"-e", "-c"}, .needs_card = false},
    {.args = {"-c", "-e"}, .needs_card = true},
    {.args = {"-c", "-ls3"}, .needs_card = true},
    {.args = {"game.gb"}, .needs_card = true},
    {.args = {"-i"}, .needs_card = true},
    {.args = {"-v", "game.gb"}, .needs_card = true},
    // The usage text releases the card, so a malformed line needs it.
    {.args = {"-c", "a.gb", "b.gb"}, .needs_card = true},
    {.args = {"-c", "-x"}, .needs_card = true},
    {.args = {"-C"}, .needs_card = true},
};

// The command line is read without touching the state a run reads it into.
TEST(CommandNeedsCard, OnlyTheFileCheckGoesWithoutOne)
{
    for (const NeedsCardCase& c : needs_card_cases) {
        std::vector<std::string> args = {"kfl14"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::Message() << args.size() - 1 << " arguments, last " << args.back());
        std::vector<char*> argv = argv_of(args);
        reset_state();
        const char* const kept_name = "kept.gb";
        cmd = 'Z';
        file_name = kept_name;
        pocket_camera = 3;
        sram_bank_num = 9;

        EXPECT_EQ(command_needs_card(static_cast<int>(args.size()), argv.data()), c.needs_card);
        EXPECT_EQ(cmd, 'Z');
        EXPECT_EQ(file_name, kept_name);
        EXPECT_EQ(pocket_camera, 3);
        EXPECT_EQ(sram_bank_num, 9);
        file_name = nullptr;
    }
}

}  // namespace

namespace sram_test {
namespace {

class SramTestAll : public SramFixture {
protected:
    std::vector<uint8_t> rom_image()
    {
        std::vector<uint8_t> image = random_bytes(32 * kb, 81);
        std::memset(&image[0x134], 0, 16);
        std::memcpy(&image[0x134], "SRAMTEST", 8);
        return image;
    }
};

TEST_F(SramTestAll, WritesCartridgeThenTestsSram)
{
    start(flash_config(sim::Flash::mx16, 128 * kb));
    std::vector<uint8_t> image = rom_image();
    write_bytes(path("game.gb"), image);
    command(cmd_test_all, path("game.gb"));
    uint8_t status = 0xEE;
    std::string output = run(test_all, status);
    EXPECT_EQ(status, 0);
    const std::string tail = "verify cart ok\n1M sram pattern written\n1M sram verify ok\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bench().rom().begin()));
    EXPECT_TRUE(holds_pattern(sram(), 16));
}

// When the cartridge write fails the SRAM is not touched at all: no cycle
// in the RAM window, no SRAM message.
TEST_F(SramTestAll, FailedCartridgeWriteLeavesSramUntouched)
{
    struct Case {
        const char* name;
        bool program_fails;
        bool file_present;
    };
    for (const Case& c : {Case{"missing_file", false, false}, Case{"program_failure", true, true}}) {
        SCOPED_TRACE(c.name);
        sim::Config config = flash_config(sim::Flash::mx16, 128 * kb);
        config.faults.mx_program_fail = c.program_fails;
        start(config);
        std::vector<uint8_t> original = random_bytes(128 * kb, 82);
        set_sram(original);
        if (c.file_present) write_bytes(path("game.gb"), rom_image());
        command(cmd_test_all, path("game.gb"));
        uint8_t status = 0;
        std::string output = run(test_all, status);
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(output.find("sram"), std::string::npos) << output;
        EXPECT_EQ(sram(), original);
        for (const CardOp& op : decode_card(accesses()))
            if (op.kind != CardOp::reg_write) {
                EXPECT_LT(op.address, 0xA000) << op;
            }
        EXPECT_EQ(fptr, nullptr);
    }
}

}  // namespace
}  // namespace sram_test
