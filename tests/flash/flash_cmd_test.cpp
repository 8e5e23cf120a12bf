// Flash command cycles: where each cycle lands (ROM bank register value and
// cartridge address), the order of the cycles of every command sequence,
// and the card state a cycle leaves behind.
#include "flash/flash_cmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/state.h"
#include "flash/macronix.h"
#include "flash/winbond.h"
#include "tests/flash/flash_fixture.h"

namespace flash_test {
namespace {

struct MappingCase {
    const char* name;
    sim::Flash flash;
    std::function<void()> send;
    Cycle expected;
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

const MappingCase mapping_cases[] = {
    {"win_5555", sim::Flash::win4, [] { out_data(0x00, 0x55, 0x55, 0xAA); }, {1, 0x5555, 0xAA}},
    {"win_2aaa", sim::Flash::win4, [] { out_data(0x00, 0x2A, 0xAA, 0x55); }, {0, 0x2AAA, 0x55}},
    {"win_wraps_at_512k", sim::Flash::win4, [] { out_data(0x08, 0x00, 0x00, 0x12); }, {0, 0x0000, 0x12}},
    {"win_top_of_chip", sim::Flash::win4, [] { out_data(0x07, 0xFF, 0xFF, 0x34); }, {0x1F, 0x7FFF, 0x34}},
    {"win_bank_1_start", sim::Flash::win4, [] { out_data(0x00, 0x40, 0x00, 0x56); }, {1, 0x4000, 0x56}},
    {"win_high_bits_dropped", sim::Flash::win4, [] { out_data(0xF9, 0x23, 0x45, 0x78); }, {4, 0x6345, 0x78}},
    {"mx_5555", sim::Flash::mx16, [] { out_adr2_data(0x5555, 0xAA); }, {2, 0x6AAA, 0xAA}},
    {"mx_2aaa", sim::Flash::mx16, [] { out_adr2_data(0x2AAA, 0x55); }, {1, 0x5554, 0x55}},
    {"mx_last_word_of_bank_0", sim::Flash::mx16, [] { out_adr2_data(0x1FFF, 0x9A); }, {0, 0x3FFE, 0x9A}},
    {"mx_bank_1_start", sim::Flash::mx16, [] { out_adr2_data(0x2000, 0xBC); }, {1, 0x4000, 0xBC}},
    {"mx_top_of_chip", sim::Flash::mx16, [] { out_adr2_data(0xFFFFF, 0xDE); }, {0x7F, 0x7FFE, 0xDE}},
};

class CommandCycle : public ::testing::TestWithParam<std::tuple<MappingCase, uint8_t>> {};

// One cycle is an ordinary write of the bank number to 0x2000, then one
// flash write at the window address, and the card is left in mode 0x80
// with register 3 selected, the control register at 1 and the address of
// the cycle loaded.
TEST_P(CommandCycle, LandsAtBankAndWindowAddress)
{
    const auto& [c, type] = GetParam();
    Rig rig(flash_config(c.flash), type);
    c.send();
    CardState end;
    auto ops = rig.ops(&end);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_TRUE(ops[0].write);
    EXPECT_EQ(ops[0].address, 0x2000);
    EXPECT_EQ(ops[0].value, c.expected.rom_bank);
    EXPECT_EQ(ops[0].mode & 0x02, 0) << "the bank write must not be a flash write";
    EXPECT_EQ(flash_cycles(ops), std::vector<Cycle>{c.expected});
    EXPECT_EQ(end.mode, 0x80);
    EXPECT_EQ(end.selected, 3);
    EXPECT_EQ(end.control, 0x01);
    EXPECT_EQ(end.address, c.expected.address);
}

INSTANTIATE_TEST_SUITE_P(Flash, CommandCycle,
                         ::testing::Combine(::testing::ValuesIn(mapping_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// The unlock locations of each family as the cycles deliver them.
constexpr Cycle w5(uint8_t d) { return {1, 0x5555, d}; }
constexpr Cycle w2(uint8_t d) { return {0, 0x2AAA, d}; }
constexpr Cycle m5(uint8_t d) { return {2, 0x6AAA, d}; }
constexpr Cycle m2(uint8_t d) { return {1, 0x5554, d}; }

struct SequenceCase {
    const char* name;
    sim::Flash flash;
    std::function<void()> send;
    std::vector<Cycle> expected;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

const SequenceCase sequence_cases[] = {
    {"enable_protection", sim::Flash::win4, enable_protection, {w5(0xAA), w2(0x55), w5(0xA0)}},
    {"win_id_entry",
     sim::Flash::win4,
     win_id_entry,
     {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x60)}},
    {"win_id_exit", sim::Flash::win4, win_id_exit, {w5(0xAA), w2(0x55), w5(0xF0)}},
    {"disable_protection",
     sim::Flash::win4,
     disable_protection,
     {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x20)}},
    {"win_erase",
     sim::Flash::win4,
     [] { win_erase(); },
     {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x10)}},
    {"reset_to_read", sim::Flash::mx16, reset_to_read, {m5(0xAA), m2(0x55), m5(0xF0)}},
    {"set_page_write", sim::Flash::mx16, set_page_write, {m5(0xAA), m2(0x55), m5(0xA0)}},
    {"mx_id_entry", sim::Flash::mx16, mx_id_entry, {m5(0xAA), m2(0x55), m5(0x90)}},
    {"read_status_reg_cmd", sim::Flash::mx16, read_status_reg_cmd, {m5(0xAA), m2(0x55), m5(0x70)}},
    {"mx_erase_then_reset",
     sim::Flash::mx16,
     [] { mx_erase(); },
     {m5(0xAA), m2(0x55), m5(0x80), m5(0xAA), m2(0x55), m5(0x10), m5(0xAA), m2(0x55), m5(0xF0)}},
    // Word 0x10000 is byte 0x20000: bank 8, the start of the upper window.
    {"sector_erase",
     sim::Flash::mx16,
     [] { sector_erase(0x10000); },
     {m5(0xAA), m2(0x55), m5(0x80), m5(0xAA), m2(0x55), {8, 0x4000, 0x30}}},
};

class CommandSequence : public ::testing::TestWithParam<std::tuple<SequenceCase, uint8_t>> {};

TEST_P(CommandSequence, SendsItsCyclesInOrder)
{
    const auto& [c, type] = GetParam();
    Rig rig(flash_config(c.flash), type);
    test::begin_capture();
    c.send();
    test::end_capture();
    EXPECT_EQ(flash_cycles(rig.ops()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Flash, CommandSequence,
                         ::testing::Combine(::testing::ValuesIn(sequence_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

}  // namespace
}  // namespace flash_test
