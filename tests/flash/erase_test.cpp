// The Macronix status-register wait and the toggle-bit poll (their decision
// logic fed from a scripted port, their bound on the simulated chip), and
// both chip erases with their messages.
#include "flash/erase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/state.h"
#include "flash/macronix.h"
#include "flash/winbond.h"
#include "link/link.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/scripted_port.h"

namespace flash_test {
namespace {

// The scripted port is an EPP port: every chip read is one EPP data read,
// answered from the script, then rest for ever.
constexpr uint16_t epp_data = base_port + 4;

void use_scripted_epp(test::ScriptedPort& port, const std::vector<uint8_t>& script, uint8_t rest)
{
    reset_state();
    test::use_port(base_port, epp);
    port.answer(epp_data, script);
    port.rest(epp_data, rest);
}

// A script as its bytes in hexadecimal, for the names of failing cases.
void print_script(const std::vector<uint8_t>& script, std::ostream* os)
{
    for (uint8_t v : script) *os << std::hex << "0x" << int{v} << ' ';
    *os << std::dec;
}

struct StatusCase {
    std::vector<uint8_t> script;
    uint8_t result;
    const char* message;
    uint64_t reads;
};
void PrintTo(const StatusCase& c, std::ostream* os) { print_script(c.script, os); }

const StatusCase status_cases[] = {
    // Ready: bit 7 set, bits 6 to 2 clear, bits 1 and 0 ignored.
    {.script = {0x80}, .result = 0x00, .message = "", .reads = 1},
    {.script = {0x81}, .result = 0x00, .message = "", .reads = 1},
    {.script = {0x82}, .result = 0x00, .message = "", .reads = 1},
    {.script = {0x83}, .result = 0x00, .message = "", .reads = 1},
    // Failures: bit 5 erase, bit 4 program, bit 5 first, bit 7 not needed.
    {.script = {0xA0}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 1},
    {.script = {0x90}, .result = 0xFE, .message = "Fail in program!!!\a\n", .reads = 1},
    {.script = {0xB0}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 1},
    {.script = {0x20}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 1},
    {.script = {0x30}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 1},
    {.script = {0x10}, .result = 0xFE, .message = "Fail in program!!!\a\n", .reads = 1},
    {.script = {0xFF}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 1},
    // Still busy: read again.
    {.script = {0xC0, 0x80}, .result = 0x00, .message = "", .reads = 2},
    {.script = {0x88, 0x80}, .result = 0x00, .message = "", .reads = 2},
    {.script = {0x84, 0x80}, .result = 0x00, .message = "", .reads = 2},
    {.script = {0x00, 0x80}, .result = 0x00, .message = "", .reads = 2},
    {.script = {0x4F, 0x83}, .result = 0x00, .message = "", .reads = 2},
    {.script = {0x0C, 0xCC}, .result = 0x00, .message = "", .reads = 3},  // then the port's rest value 0x80
    {.script = {0xC0, 0x88, 0x84, 0x00, 0x90},
     .result = 0xFE,
     .message = "Fail in program!!!\a\n",
     .reads = 5},
    {.script = {0x40, 0x08, 0xA3}, .result = 0xFF, .message = "Fail in erase!!!\a\n", .reads = 3},
};

class WaitStatus : public ::testing::TestWithParam<StatusCase> {};

// After the first read the wait reads the data register again and again,
// with no further register selection or control write.
TEST_P(WaitStatus, DecidesOnEachStatusByte)
{
    const StatusCase& c = GetParam();
    test::ScriptedPort port;
    use_scripted_epp(port, c.script, 0x80);
    test::begin_capture();
    uint8_t result = wait_status();
    EXPECT_EQ(test::end_capture(), c.message);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(port.reads_of(epp_data), c.reads);
    EXPECT_EQ(port.writes_after_first_read_of(epp_data), 0u);
}

INSTANTIATE_TEST_SUITE_P(Flash, WaitStatus, ::testing::ValuesIn(status_cases),
                         [](const auto& tp) { return "status_" + test::name_of_bytes(tp.param.script); });

struct ToggleCase {
    std::vector<uint8_t> script;
    uint64_t reads;
};
void PrintTo(const ToggleCase& c, std::ostream* os) { print_script(c.script, os); }

const ToggleCase toggle_cases[] = {
    {.script = {0x40, 0x40}, .reads = 2},
    {.script = {0x00, 0x00}, .reads = 2},
    {.script = {0xBF, 0x80}, .reads = 2},  // only bit 6 counts
    {.script = {0x00, 0x40, 0x00, 0x00}, .reads = 4},
    {.script = {0x40, 0x00, 0x40, 0x00, 0x40, 0x40}, .reads = 6},
    {.script = {0x12, 0x52, 0xD2}, .reads = 3},
};

class ToggleBitPoll : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleBitPoll, EndsAtTwoAgreeingReads)
{
    const ToggleCase& c = GetParam();
    // Every script ends on its first agreeing pair; a poll that missed it
    // would go on into the rest value and show more reads.
    test::ScriptedPort port;
    use_scripted_epp(port, c.script, 0x00);
    EXPECT_EQ(data_polling(), 0);
    EXPECT_EQ(port.reads_of(epp_data), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Flash, ToggleBitPoll, ::testing::ValuesIn(toggle_cases),
                         [](const auto& tp) { return "reads_" + test::name_of_bytes(tp.param.script); });

TEST(BitSevenPoll, EndsAtTheFirstReadWithBitSeven)
{
    test::ScriptedPort port;
    use_scripted_epp(port, {0x00, 0x7F, 0x40, 0x80}, 0x00);
    EXPECT_EQ(data_polling_data(), 0);
    EXPECT_EQ(port.reads_of(epp_data), 4u);
}

// Both families erase the whole chip; eeprom_type 0 runs the Macronix erase.
struct EraseCase {
    const char* name;
    sim::Flash flash;
    uint8_t eeprom;
    const char* message;
};
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

const EraseCase erase_cases[] = {
    {.name = "winbond", .flash = sim::Flash::win4, .eeprom = 4, .message = "erase ok!\n"},
    {.name = "macronix", .flash = sim::Flash::mx16, .eeprom = 16, .message = "erase ok\n"},
    {.name = "macronix_without_type", .flash = sim::Flash::mx16, .eeprom = 0, .message = "erase ok\n"},
};

class Erase : public ::testing::TestWithParam<std::tuple<EraseCase, uint8_t>> {};

TEST_P(Erase, LeavesWholeChipBlank)
{
    const auto& [c, type] = GetParam();
    Rig rig(flash_config(c.flash), type);
    for (size_t k = 0; k < rig.rom().size(); ++k) rig.rom()[k] = static_cast<uint8_t>(k * 7);
    eeprom_type = c.eeprom;
    test::begin_capture();
    uint8_t result = erase();
    EXPECT_EQ(test::end_capture(), c.message);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::all_of(rig.rom().begin(), rig.rom().end(), [](uint8_t v) { return v == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(Flash, Erase,
                         ::testing::Combine(::testing::ValuesIn(erase_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

class EraseFailure : public ::testing::TestWithParam<uint8_t> {};

// The status wait reports the failure, the reset still follows it, then
// the erase's own message.
TEST_P(EraseFailure, MacronixReportsAndResets)
{
    sim::Config config = flash_config(sim::Flash::mx16);
    config.faults.mx_erase_fail = true;
    Rig rig(config, GetParam());
    eeprom_type = 16;
    test::begin_capture();
    uint8_t result = erase();
    EXPECT_EQ(test::end_capture(), "Fail in erase!!!\a\nerase error!!!\a\n");
    EXPECT_EQ(result, 0xFF);
    auto ops = rig.ops();
    auto cycles = flash_cycles(ops);
    ASSERT_EQ(cycles.size(), 9u);
    EXPECT_EQ(std::vector<Cycle>(cycles.begin() + 6, cycles.end()),
              (std::vector<Cycle>{{2, 0x6AAA, 0xAA}, {1, 0x5554, 0x55}, {2, 0x6AAA, 0xF0}}));
    // The status was read between the erase command and the reset: the
    // busy reads, then the one that shows the failure.
    size_t reads_before_reset = 0, flash_writes_seen = 0;
    for (const CartOp& op : ops) {
        if (op.write && op.mode == 0x82) ++flash_writes_seen;
        if (!op.write && flash_writes_seen == 6) ++reads_before_reset;
    }
    EXPECT_EQ(reads_before_reset, config.erase_busy_reads + 1u);
}

INSTANTIATE_TEST_SUITE_P(Flash, EraseFailure, ::testing::Values(spp, epp),
                         [](const auto& tp) { return std::string(type_name(tp.param)); });

// The chip never finishes. The bounds are counted on the card's port: on an
// EPP port each chip read is one read access. Recording is off, these are
// over a hundred million accesses.
struct NeverDoneCase {
    const char* name;
    sim::Flash flash;
    uint8_t eeprom;
    const char* message;
    uint64_t reads;
};
void PrintTo(const NeverDoneCase& c, std::ostream* os) { *os << c.name; }

const NeverDoneCase never_done_cases[] = {
    // The status wait counts every read, its first included.
    {.name = "macronix_status_wait",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .message = "Fail in status wait!!!\a\nerase error!!!\a\n",
     .reads = 134217727},
    // The toggle-bit poll reads once before its loop.
    {.name = "winbond_toggle_bit_poll",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .message = "erase error!!!\n",
     .reads = 134217728},
};

class EraseNeverDone : public ::testing::TestWithParam<NeverDoneCase> {};

TEST_P(EraseNeverDone, PollGivesUpAfterItsBound)
{
    const NeverDoneCase& c = GetParam();
    sim::Config config = flash_config(c.flash);
    config.faults.busy_forever = true;
    Rig rig(config, epp);
    rig.bench().recording = false;
    eeprom_type = c.eeprom;
    uint64_t reads_before = rig.bench().machine().counters().in;
    test::begin_capture();
    uint8_t result = erase();
    EXPECT_EQ(test::end_capture(), c.message);
    EXPECT_EQ(result, 0xFF);
    EXPECT_EQ(rig.bench().machine().counters().in - reads_before, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Flash, EraseNeverDone, ::testing::ValuesIn(never_done_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace flash_test
