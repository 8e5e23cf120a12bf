// Flash detection (which family, none, a chip that answers only half of the
// Winbond codes) with its order of reads, and the identification display.
#include "flash/detect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/state.h"
#include "flash/macronix.h"
#include "flash/winbond.h"
#include "link/bus.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/program_texts.h"

namespace flash_test {
namespace {

// Sets one fault on the simulated Winbond chip so that the first code matches and the second does
// not. The detect case of the same name shows that a single matching code must not count as a
// find.
sim::Config da_without_46()
{
    sim::Config config = flash_config(sim::Flash::win4);
    config.faults.da_without_46 = true;
    return config;
}

// One cartridge with the state before and after a probe. type_before and type_after are values of
// the global eeprom_type, while result is what check_eeprom returns: 0 for a chip found, 1 for
// none.
struct DetectCase {
    const char* name;
    sim::Config config;
    uint8_t type_before;
    uint8_t result;
    uint8_t type_after;
    std::vector<uint16_t> reads;  // the cartridge addresses read, in order
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case;
// without it the struct would appear as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// The read lists show where the probe gives up. A mask ROM fails each family on its first code,
// hence two reads of 0x0000 and none of 0x0001 or 0x0002. The Winbond chip and the one with the
// fault give the same list, so only result, type_after and the closing cycles tell them apart. A
// failed probe leaves eeprom_type alone: 16 stays 16, so callers must look at the result and not
// at the type.
const DetectCase detect_cases[] = {
    {.name = "winbond",
     .config = flash_config(sim::Flash::win4),
     .type_before = 0,
     .result = 0,
     .type_after = 4,
     .reads = {0x0000, 0x0001, 0x0000}},
    {.name = "macronix",
     .config = flash_config(sim::Flash::mx16),
     .type_before = 0,
     .result = 0,
     .type_after = 16,
     .reads = {0x0000, 0x0000, 0x0002}},
    {.name = "mask_rom",
     .config = mbc1_config(256 * kb),
     .type_before = 0,
     .result = 1,
     .type_after = 0,
     .reads = {0x0000, 0x0000}},
    {.name = "mask_rom_keeps_previous_type",
     .config = mbc1_config(256 * kb),
     .type_before = 16,
     .result = 1,
     .type_after = 16,
     .reads = {0x0000, 0x0000}},
    {.name = "da_without_46",
     .config = da_without_46(),
     .type_before = 0,
     .result = 1,
     .type_after = 0,
     .reads = {0x0000, 0x0001, 0x0000}},
};

class Detect : public ::testing::TestWithParam<std::tuple<DetectCase, uint8_t>> {};

TEST_P(Detect, FindsFamilyWithItsReads)
{
    const auto& [c, type] = GetParam();
    Rig rig(c.config, type);
    // Set after the rig is built, so that nothing done during its construction can replace the
    // starting type.
    eeprom_type = c.type_before;
    test::begin_capture();
    uint8_t result = check_eeprom();
    EXPECT_EQ(test::end_capture(), "");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(eeprom_type, c.type_after);
    auto ops = rig.ops();
    EXPECT_EQ(read_addresses(ops), c.reads);
    // Every path ends with the chip back in array mode: the last cycles are
    // the family's exit, and without flash the Macronix reset.
    auto cycles = flash_cycles(ops);
    // Stops the test here when there are too few cycles, because end() - 3 below would otherwise
    // point before the start of the vector.
    ASSERT_GE(cycles.size(), 3u);
    std::vector<Cycle> tail(cycles.end() - 3, cycles.end());
    // The result is tested too because a failed probe keeps the old type: a stale 4 with result 1
    // must still end in the Macronix reset.
    if (c.type_after == 4 && c.result == 0)
        EXPECT_EQ(tail, (std::vector<Cycle>{{1, 0x5555, 0xAA}, {0, 0x2AAA, 0x55}, {1, 0x5555, 0xF0}}));
    else
        EXPECT_EQ(tail, (std::vector<Cycle>{{2, 0x6AAA, 0xAA}, {1, 0x5554, 0x55}, {2, 0x6AAA, 0xF0}}));
}

INSTANTIATE_TEST_SUITE_P(Flash, Detect,
                         ::testing::Combine(::testing::ValuesIn(detect_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             // The std::string is needed for the + to compile on two C strings.
                             // The port type is part of the name because each case runs once per
                             // port and GoogleTest demands unique names.
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// A mask-ROM cartridge takes the probe's command writes as mapper writes:
// its ROM bank register ends with the bank of the last cycle.
TEST(DetectMaskRom, CommandWritesReachTheMapper)
{
    Rig rig(mbc1_config(256 * kb), epp);
    check_eeprom();
    auto writes = mapper_writes(rig.ops());
    ASSERT_FALSE(writes.empty());
    // Starts as {0, 0}, so if no write goes to 0x2000 the check for 2 fails.
    std::pair<uint16_t, uint8_t> last_bank_write{};
    for (const auto& w : writes)
        if (w.first == 0x2000) last_bank_write = w;
    // The last cycle is the end of the Macronix reset, word 0x5555. That is byte 0xAAAA, and
    // 0xAAAA / 0x4000 gives bank 2.
    EXPECT_EQ(last_bank_write.second, 2);
}

struct IdCase {
    const char* name;
    sim::Flash flash;
    uint8_t eeprom;
    void (*show)();
    std::string expected;
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

// Each family's display is run directly and through disp_id, which must choose the same one from
// eeprom_type and print the same text. The last row fixes the fallback: type 0 is treated as
// Macronix.
const IdCase id_cases[] = {
    {.name = "win_id",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .show = win_id,
     .expected = test::winbond_codes},
    {.name = "disp_id_winbond",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .show = disp_id,
     .expected = test::winbond_codes},
    {.name = "mx_id",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .show = mx_id,
     .expected = test::macronix_codes},
    {.name = "disp_id_macronix",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .show = disp_id,
     .expected = test::macronix_codes},
    {.name = "disp_id_no_type_runs_macronix",
     .flash = sim::Flash::mx16,
     .eeprom = 0,
     .show = disp_id,
     .expected = test::macronix_codes},
};

class IdDisplay : public ::testing::TestWithParam<std::tuple<IdCase, uint8_t>> {};

// The codes, then the chip back in array mode: the first ROM byte reads as
// stored.
TEST_P(IdDisplay, PrintsCodesAndLeavesArrayMode)
{
    const auto& [c, type] = GetParam();
    Rig rig(flash_config(c.flash), type);
    // Differs from both manufacturer codes, 0xDA and 0xC2, which a chip still in identification
    // mode would return at this address.
    rig.rom()[0] = 0x31;
    eeprom_type = c.eeprom;
    test::begin_capture();
    c.show();
    EXPECT_EQ(test::end_capture(), c.expected);
    // The address is loaded again because the display has moved it while reading the codes.
    set_adr(0x0000);
    EXPECT_EQ(read_byte(), 0x31);
}

INSTANTIATE_TEST_SUITE_P(Flash, IdDisplay,
                         ::testing::Combine(::testing::ValuesIn(id_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

}  // namespace
}  // namespace flash_test
