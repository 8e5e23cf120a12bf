// The Winbond page load's byte window: the chip starts programming when
// 200 us of the bench's time pass between two bytes of a load. The bench's
// time is the cost model's: 1 us per access on the direct path, and what
// a kernel model counts (here a pause of its own, as a process that the
// scheduler stopped between two system calls).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/hardware/clock.h"
#include "sim/hardware/kernel_counters.h"
#include "tests/support/card_protocol.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

sim::Config win4_config()
{
    sim::Config c;
    c.flash = sim::Flash::win4;
    c.mapper = sim::Mapper::flash;
    c.rom_size = 512 * 1024;
    c.sram_size = 32 * 1024;
    c.program_busy_reads = 4;
    return c;
}

struct WindowCase {
    const char* name;
    unsigned pause_after;  // bytes loaded before the pause
    uint64_t pause_us;
    bool lapses;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const WindowCase window_cases[] = {
    {"no_pause", 256, 0, false},
    {"pause_of_199_us", 100, 199, false},
    {"pause_of_250_us", 100, 250, true},
    {"pause_after_the_first_byte", 1, 1000, true},
};

class WinbondWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(WinbondWindow, ALoadThatPausesTooLongIsProgrammedAsFarAsItCame)
{
    const WindowCase& c = GetParam();
    Rig rig(win4_config(), 0x00);
    Pc pc(rig.m(), Link::epp);
    sim::KernelCounters pause;
    rig.m().clock().add(&pause);

    constexpr uint32_t page = 0x12300;
    std::vector<uint8_t> bytes(256);
    for (unsigned n = 0; n < 256; ++n) bytes[n] = static_cast<uint8_t>(n * 5 + 3);

    // The protection prefix, then the page in mode 0x83, as the driver loads it.
    const uint32_t unlock[] = {0x5555, 0x2AAA, 0x5555};
    const uint8_t prefix[] = {0xAA, 0x55, 0xA0};
    for (unsigned n = 0; n < 3; ++n) pc.flash_write(unlock[n], prefix[n]);
    pc.cart_write(0x2000, static_cast<uint8_t>(page >> 14));
    pc.set(2, 0x83);
    pc.address(Pc::window(page));
    pc.select(3);
    for (unsigned n = 0; n < 256; ++n) {
        if (n == c.pause_after) pause.port_cycles += c.pause_us;
        pc.write(bytes[n]);
    }
    pc.set(2, 0x80);
    for (int n = 0; n < 8; ++n) pc.flash_read(page);

    std::vector<uint8_t> expected = bytes;
    // The chip erases the page and programs the bytes it had: the rest
    // reads 0xFF, and the late bytes met a busy chip.
    if (c.lapses)
        for (unsigned n = c.pause_after; n < 256; ++n) expected[n] = 0xFF;
    EXPECT_EQ(std::vector<uint8_t>(rig.rom.begin() + page, rig.rom.begin() + page + 256), expected);
    EXPECT_GE(rig.m().longest_load_gap_ns(), c.pause_us * 1000);
    EXPECT_LT(rig.m().longest_load_gap_ns(), (c.pause_us + 20) * 1000);
    EXPECT_TRUE(rig.m().errors().empty()) << rig.m().errors().front();
    rig.m().clock().remove(&pause);
}

INSTANTIATE_TEST_SUITE_P(Pauses, WinbondWindow, testing::ValuesIn(window_cases),
                         [](const testing::TestParamInfo<WindowCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(WinbondWindow, TheMacronixChipHasNoWindow)
{
    sim::Config c = win4_config();
    c.flash = sim::Flash::mx16;
    c.rom_size = 2 * 1024 * 1024;
    Rig rig(c, 0xFF);
    Pc pc(rig.m(), Link::epp);
    sim::KernelCounters pause;
    rig.m().clock().add(&pause);
    const uint32_t unlock[] = {0xAAAA, 0x5554, 0xAAAA};
    const uint8_t program[] = {0xAA, 0x55, 0xA0};
    for (unsigned n = 0; n < 3; ++n) pc.flash_write(unlock[n], program[n]);
    pc.cart_write(0x2000, 1);
    pc.set(2, 0x83);
    pc.address(Pc::window(0x4000));
    pc.select(3);
    for (unsigned n = 0; n < 128; ++n) {
        if (n == 64) pause.port_cycles += 5000;
        pc.write(static_cast<uint8_t>(n));
    }
    pc.set(2, 0x80);
    for (int n = 0; n < 8; ++n) pc.flash_read(0x4000);
    for (unsigned n = 0; n < 128; ++n) EXPECT_EQ(rig.rom[0x4000 + n], n) << n;
    EXPECT_EQ(rig.m().longest_load_gap_ns(), 0u);
    rig.m().clock().remove(&pause);
}

}  // namespace
