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

// One call that sends a single command cycle, and where it must land: ROM bank, cartridge address
// in that bank's window, data byte.
struct MappingCase {
    const char* name;
    sim::Flash flash;
    std::function<void()> send;
    Cycle expected;
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// A byte address splits into bank = address / 0x4000 and the rest. Bank 0 is reached at 0x0000 to
// 0x3FFF, other banks at 0x4000 plus the rest. out_data takes the byte address in three parts,
// high first, and keeps 19 bits: 0xF92345 becomes 0x12345, which is bank 4, rest 0x2345, window
// address 0x6345. out_adr2_data takes a word address and doubles it first: 0xFFFFF becomes
// 0x1FFFFE, bank 0x7F, rest 0x3FFE, window address 0x7FFE. Macronix cycles therefore land on even
// addresses.
const MappingCase mapping_cases[] = {
    {.name = "win_5555",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0x00, 0x55, 0x55, 0xAA); },
     .expected = {1, 0x5555, 0xAA}},
    {.name = "win_2aaa",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0x00, 0x2A, 0xAA, 0x55); },
     .expected = {0, 0x2AAA, 0x55}},
    {.name = "win_wraps_at_512k",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0x08, 0x00, 0x00, 0x12); },
     .expected = {0, 0x0000, 0x12}},
    {.name = "win_top_of_chip",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0x07, 0xFF, 0xFF, 0x34); },
     .expected = {0x1F, 0x7FFF, 0x34}},
    {.name = "win_bank_1_start",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0x00, 0x40, 0x00, 0x56); },
     .expected = {1, 0x4000, 0x56}},
    {.name = "win_high_bits_dropped",
     .flash = sim::Flash::win4,
     .send = [] { out_data(0xF9, 0x23, 0x45, 0x78); },
     .expected = {4, 0x6345, 0x78}},
    {.name = "mx_5555",
     .flash = sim::Flash::mx16,
     .send = [] { out_adr2_data(0x5555, 0xAA); },
     .expected = {2, 0x6AAA, 0xAA}},
    {.name = "mx_2aaa",
     .flash = sim::Flash::mx16,
     .send = [] { out_adr2_data(0x2AAA, 0x55); },
     .expected = {1, 0x5554, 0x55}},
    {.name = "mx_last_word_of_bank_0",
     .flash = sim::Flash::mx16,
     .send = [] { out_adr2_data(0x1FFF, 0x9A); },
     .expected = {0, 0x3FFE, 0x9A}},
    {.name = "mx_bank_1_start",
     .flash = sim::Flash::mx16,
     .send = [] { out_adr2_data(0x2000, 0xBC); },
     .expected = {1, 0x4000, 0xBC}},
    {.name = "mx_top_of_chip",
     .flash = sim::Flash::mx16,
     .send = [] { out_adr2_data(0xFFFFF, 0xDE); },
     .expected = {0x7F, 0x7FFE, 0xDE}},
};

// Runs each mapping on both port types, since the port may change how bytes reach the card but not
// which cycle the cartridge sees.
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
    // Fetches the recorded cartridge accesses and, through the pointer, the card's state after the
    // last of them.
    auto ops = rig.ops(&end);
    // Exactly two accesses: a stray read or a second bank write fails here. It also guards the
    // indexing of ops[0] below.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_TRUE(ops[0].write);
    EXPECT_EQ(ops[0].address, 0x2000);
    EXPECT_EQ(ops[0].value, c.expected.rom_bank);
    EXPECT_EQ(ops[0].mode & 0x02, 0) << "the bank write must not be a flash write";
    // Comparing the whole list proves that there is one flash cycle and no more, and that it was
    // made with the expected bank already selected.
    EXPECT_EQ(flash_cycles(ops), std::vector<Cycle>{c.expected});
    // Flash writes run in mode 0x82, so 0x80 means that bit 1 has been cleared again. If it stayed
    // set, the bank write of the next cycle would go out as a flash write.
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
// Byte 0x2AAA lies below 0x4000, so it is in bank 0 and its address is unchanged.
constexpr Cycle w2(uint8_t d) { return {0, 0x2AAA, d}; }
// Word 0x5555 is byte 0xAAAA: bank 2, rest 0x2AAA, seen at 0x4000 + 0x2AAA = 0x6AAA.
constexpr Cycle m5(uint8_t d) { return {2, 0x6AAA, d}; }
// Word 0x2AAA is byte 0x5554: bank 1, rest 0x1554, seen at 0x5554. The window address equals the
// byte address only because the bank is 1.
constexpr Cycle m2(uint8_t d) { return {1, 0x5554, d}; }

// A driver routine and the complete list of flash cycles it must send, the closing reset included
// where it has one.
struct SequenceCase {
    const char* name;
    sim::Flash flash;
    std::function<void()> send;
    std::vector<Cycle> expected;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Each sequence opens with the two unlock cycles, 0xAA then 0x55. The short ones follow with their
// command byte. The long ones send 0x80, repeat the unlock and then give the final command, so
// disable_protection, win_id_entry and win_erase differ in their sixth byte alone: 0x20, 0x60,
// 0x10. mx_erase adds the three cycles of reset_to_read, while win_erase adds none. sector_erase
// sends its last byte to the sector's own address and not to an unlock location.
const SequenceCase sequence_cases[] = {
    {.name = "enable_protection",
     .flash = sim::Flash::win4,
     .send = enable_protection,
     .expected = {w5(0xAA), w2(0x55), w5(0xA0)}},
    {.name = "win_id_entry",
     .flash = sim::Flash::win4,
     .send = win_id_entry,
     .expected = {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x60)}},
    {.name = "win_id_exit",
     .flash = sim::Flash::win4,
     .send = win_id_exit,
     .expected = {w5(0xAA), w2(0x55), w5(0xF0)}},
    {.name = "disable_protection",
     .flash = sim::Flash::win4,
     .send = disable_protection,
     .expected = {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x20)}},
    {.name = "win_erase",
     .flash = sim::Flash::win4,
     .send = [] { win_erase(); },
     .expected = {w5(0xAA), w2(0x55), w5(0x80), w5(0xAA), w2(0x55), w5(0x10)}},
    {.name = "reset_to_read",
     .flash = sim::Flash::mx16,
     .send = reset_to_read,
     .expected = {m5(0xAA), m2(0x55), m5(0xF0)}},
    {.name = "set_page_write",
     .flash = sim::Flash::mx16,
     .send = set_page_write,
     .expected = {m5(0xAA), m2(0x55), m5(0xA0)}},
    {.name = "mx_id_entry",
     .flash = sim::Flash::mx16,
     .send = mx_id_entry,
     .expected = {m5(0xAA), m2(0x55), m5(0x90)}},
    {.name = "read_status_reg_cmd",
     .flash = sim::Flash::mx16,
     .send = read_status_reg_cmd,
     .expected = {m5(0xAA), m2(0x55), m5(0x70)}},
    {.name = "mx_erase_then_reset",
     .flash = sim::Flash::mx16,
     .send = [] { mx_erase(); },
     .expected = {m5(0xAA), m2(0x55), m5(0x80), m5(0xAA), m2(0x55), m5(0x10), m5(0xAA), m2(0x55), m5(0xF0)}},
    // Word 0x10000 is byte 0x20000: bank 8, the start of the upper window.
    {.name = "sector_erase",
     .flash = sim::Flash::mx16,
     .send = [] { sector_erase(0x10000); },
     .expected = {m5(0xAA), m2(0x55), m5(0x80), m5(0xAA), m2(0x55), {8, 0x4000, 0x30}}},
};

class CommandSequence : public ::testing::TestWithParam<std::tuple<SequenceCase, uint8_t>> {};

TEST_P(CommandSequence, SendsItsCyclesInOrder)
{
    const auto& [c, type] = GetParam();
    Rig rig(flash_config(c.flash), type);
    // Keeps whatever a routine prints out of the test log. The text is dropped, as only the cycles
    // matter here.
    test::begin_capture();
    c.send();
    test::end_capture();
    // flash_cycles lists writes only, so the reads an erase makes while it waits for the chip do
    // not disturb the comparison. A missing, extra or swapped cycle does.
    EXPECT_EQ(flash_cycles(rig.ops()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Flash, CommandSequence,
                         ::testing::Combine(::testing::ValuesIn(sequence_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             // Joins case and port type, so that the two runs of one sequence have
                             // different names.
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

}  // namespace
}  // namespace flash_test
