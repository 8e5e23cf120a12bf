#include "sram/sram_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/state.h"
#include "link/bus.h"
#include "sram/sram_transfer.h"
#include "tests/sram/sram_fixture.h"

namespace sram_test {
namespace {

using test::reg_op;
using test::write_op;

// The card sequence of a whole bank moved as 32 pages: per page the high
// address byte, the low byte 0x00, mode 0x81, 256 cycles, mode 0x80.
std::vector<CardOp> bank_pages(bool writing, const std::vector<uint8_t>& data)
{
    std::vector<CardOp> ops;
    for (unsigned p = 0; p < 32; p++) {
        ops.push_back(reg_op(1, static_cast<uint8_t>(0xA0 + p)));
        ops.push_back(reg_op(0, 0x00));
        ops.push_back(reg_op(2, 0x81));
        for (unsigned k = 0; k < 256; k++) {
            uint16_t address = static_cast<uint16_t>(0xA000 + p * 256 + k);
            const uint8_t value = data[p * 256 + k];
            ops.push_back(writing ? write_op(address, value, 0x81) : test::read_op(address, value, 0x81));
        }
        ops.push_back(reg_op(2, 0x80));
    }
    return ops;
}

// In SPP mode, where nothing else tells a card that has gone from one that
// reads 0xFF, the bank ends with the probe's register test: 0x12 and 0x34
// into the address registers, read back (reads are not card operations).
std::vector<CardOp> with_echo_test(std::vector<CardOp> ops, uint8_t type)
{
    if (type != 0) {
        ops.push_back(reg_op(1, 0x12));
        ops.push_back(reg_op(0, 0x34));
    }
    return ops;
}

struct BankCountCase {
    const char* name;
    sim::Flash flash;
    sim::Mapper mapper;
    uint8_t pocket;
    uint16_t expected;
};

void PrintTo(const BankCountCase& c, std::ostream* os) { *os << c.name; }

class SetSramBankTest : public SramFixture, public ::testing::WithParamInterface<BankCountCase> {};

// The count follows the flash chip that check_eeprom found and the Pocket
// Camera options, not the cartridge's SRAM size.
TEST_P(SetSramBankTest, CountFollowsFlashChipAndPocketCamera)
{
    const BankCountCase& c = GetParam();
    sim::Config config = flash_config(c.flash, 32 * kb);
    config.mapper = c.mapper;
    if (c.flash == sim::Flash::none) config.rom_size = 64 * kb;
    start(config, epp, c.pocket);
    EXPECT_EQ(bank_size, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cartridges, SetSramBankTest,
    ::testing::Values(BankCountCase{"winbond", sim::Flash::win4, sim::Mapper::flash, 0, 4},
                      BankCountCase{"winbond_camera_option", sim::Flash::win4, sim::Mapper::flash, 1, 16},
                      BankCountCase{"macronix", sim::Flash::mx16, sim::Mapper::flash, 0, 16},
                      BankCountCase{"macronix_camera_option", sim::Flash::mx16, sim::Mapper::flash, 1, 16},
                      BankCountCase{"mask_rom_mbc5", sim::Flash::none, sim::Mapper::mbc5, 0, 4},
                      BankCountCase{"pocket_camera", sim::Flash::none, sim::Mapper::camera, 1, 16}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class SramAccessTest : public SramFixture, public ::testing::WithParamInterface<uint8_t> {};

// init_port (status 0x01, mode 0x00, mode 0x80), then six single-byte
// writes in mode 0x80; the second reuses the address 0x0000, the last sets
// an MBC1's banking mode 1.
TEST_P(SramAccessTest, EnableSequenceIsSixWritesAfterInitPort)
{
    start(flash_config(sim::Flash::mx16, 128 * kb), GetParam());
    enable_sram_bank();

    ASSERT_FALSE(accesses().empty());
    EXPECT_EQ(accesses().front(), test::out(base_port + 1, 0x01));
    std::vector<CardOp> expected = {
        reg_op(2, 0x00),        reg_op(2, 0x80),        reg_op(0, 0x00),        reg_op(1, 0x00),
        write_op(0x0000, 0x0A), write_op(0x0000, 0xC0), reg_op(0, 0x00),        reg_op(1, 0xA0),
        write_op(0xA000, 0xA0), reg_op(0, 0x00),        reg_op(1, 0xA1),        write_op(0xA100, 0xC0),
        reg_op(0, 0x00),        reg_op(1, 0x00),        write_op(0x0000, 0x0A), reg_op(0, 0x00),
        reg_op(1, 0x60),        write_op(0x6000, 0x01),
    };
    EXPECT_EQ(decode_card(accesses()), expected);
}

// Saving bank 5: the bank register write at 0x4000, then the 32 pages of
// the RAM window in address order, one address set-up per page.
TEST_P(SramAccessTest, BankSaveSelectsBankThenReadsPagesInOrder)
{
    start(flash_config(sim::Flash::mx16, 128 * kb), GetParam());
    set_sram(random_bytes(128 * kb, 5));
    std::vector<uint8_t> bank5(sram().begin() + 5 * 8192, sram().begin() + 6 * 8192);
    command(cmd_save_sram_bank, path("bank5.sav"), 5);
    test::begin_capture();
    ASSERT_EQ(read_8k_sram_to_file(), 0);
    test::end_capture();

    std::vector<CardOp> ops = decode_card(accesses());
    std::vector<CardOp> select = {reg_op(0, 0x00), reg_op(1, 0x40), write_op(0x4000, 5)};
    auto at = std::search(ops.begin(), ops.end(), select.begin(), select.end());
    ASSERT_NE(at, ops.end());
    std::vector<CardOp> pages(at + 3, ops.end());
    EXPECT_EQ(pages, with_echo_test(bank_pages(false, bank5), GetParam()));
}

// Loading bank 9: the bank register write, then 32 page writes in mode
// 0x81 carrying the file in address order.
TEST_P(SramAccessTest, BankLoadSelectsBankThenWritesPagesInOrder)
{
    start(flash_config(sim::Flash::mx16, 128 * kb), GetParam());
    std::vector<uint8_t> data = random_bytes(8192, 9);
    write_bytes(path("bank.sav"), data);
    command(cmd_load_sram_bank, path("bank.sav"), 9);
    test::begin_capture();
    ASSERT_EQ(write_8k_sram_from_file(), 0);
    test::end_capture();

    std::vector<CardOp> ops = decode_card(accesses());
    std::vector<CardOp> select = {reg_op(0, 0x00), reg_op(1, 0x40), write_op(0x4000, 9)};
    auto at = std::search(ops.begin(), ops.end(), select.begin(), select.end());
    ASSERT_NE(at, ops.end());
    std::vector<CardOp> pages(at + 3, ops.end());
    EXPECT_EQ(pages, with_echo_test(bank_pages(true, data), GetParam()));
}

struct MapperCase {
    const char* name;
    sim::Flash flash;
    sim::Mapper mapper;
};

void PrintTo(const MapperCase& c, std::ostream* os) { *os << c.name; }

class EnableSequenceTest : public SramFixture, public ::testing::WithParamInterface<MapperCase> {};

// The last write of the sequence, 0x0A at 0x0000, leaves the RAM of every
// kind of cartridge readable and writable, whatever an earlier run (here a
// write of 0x00, which disables the RAM) left in the mapper.
TEST_P(EnableSequenceTest, LeavesRamEnabled)
{
    const MapperCase& c = GetParam();
    sim::Config config = flash_config(c.flash, 32 * kb);
    config.mapper = c.mapper;
    if (c.flash == sim::Flash::none) config.rom_size = 256 * kb;
    start(config);
    set_adr(0x0000);
    out_byte(0x00);
    ASSERT_FALSE(bench().machine().sram_writable());
    enable_sram_bank();
    EXPECT_TRUE(bench().machine().sram_readable());
    EXPECT_TRUE(bench().machine().sram_writable());
}

INSTANTIATE_TEST_SUITE_P(Mappers, EnableSequenceTest,
                         ::testing::Values(MapperCase{"flash_cart", sim::Flash::mx16, sim::Mapper::flash},
                                           MapperCase{"mbc1", sim::Flash::none, sim::Mapper::mbc1},
                                           MapperCase{"mbc3", sim::Flash::none, sim::Mapper::mbc3},
                                           MapperCase{"mbc5", sim::Flash::none, sim::Mapper::mbc5},
                                           MapperCase{"pocket_camera", sim::Flash::none,
                                                      sim::Mapper::camera}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

INSTANTIATE_TEST_SUITE_P(Ports, SramAccessTest, ::testing::Values(spp, epp), [](const auto& param_info) {
    return std::string(test::type_name(param_info.param));
});

}  // namespace
}  // namespace sram_test
