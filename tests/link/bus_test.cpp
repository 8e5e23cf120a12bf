/*
 * Runs the bus functions against a simulated card and compares the port accesses they cause with
 * named sections of a golden trace. The fixture selects the port, initialises it and then empties
 * the recording, so a trace starts with the test's own calls. Data travels through globals: idx
 * gives the place in mix.buffer that a burst fills, compares or sends, and a failed comparison
 * leaves its position in i and the byte read in temp. Some cases also check the card's registers
 * or the copied bytes, which the access list alone would not explain.
 */
#include "link/bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/state.h"
#include "link/link.h"
#include "sim/hardware/machine.h"
#include "tests/support/card_protocol.h"
#include "tests/support/golden_trace.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::same_accesses;

// Each case runs in both link modes: the bus sequences differ between them
// only inside the link primitives.
class Bus : public testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override
    {
        reset_state();
        // The port and link type must be set before init_port, which already makes accesses
        // through them.
        test::use_port(0x378, type());
        init_port();
        bench.clear();
    }
    uint8_t type() const { return GetParam(); }
    // The accesses of the section name of this mode's golden trace.
    std::vector<test::Step> golden(const char* name) const
    {
        return test::golden_trace(test::link_of(type()), name);
    }

    // As a member it is constructed before SetUp runs, so it is in place for the accesses of
    // init_port.
    test::SimBench bench;
};

TEST_P(Bus, SetAdrWritesLowThenHighAndLeavesReadDirection)
{
    // The two address bytes differ, 0x00 and 0xA1, so a swapped order would show in the trace.
    set_adr(0xA100);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("set_adr 0xa100")));
}

TEST_P(Bus, SetBankForcesA15LowSoTheWriteLandsInTheMapperArea)
{
    // With A15 cleared, 0xA000 becomes 0x2000.
    set_bank(0xA000, 5);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("set_bank 0xa000 5")));
}

TEST_P(Bus, SingleByteAccessesUseTheCurrentAddress)
{
    bench.rom()[0x150] = 0x9C;
    set_adr(0x0150);
    // The golden section begins at out_byte, so the accesses of set_adr must not be in the
    // recording.
    bench.clear();
    out_byte(0x3C);
    // Getting the byte planted at 0x150 shows that out_byte has left the address where set_adr put
    // it.
    EXPECT_EQ(read_byte(), 0x9C);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("out_byte 0x3c, read_byte")));
}

TEST_P(Bus, SetSramBankIsOneWriteAt0x4000InTheCurrentMode)
{
    set_sram_bank(3);
    const sim::CardRegisters card = bench.machine().card_registers();
    EXPECT_EQ(card.mode, 0x80);
    EXPECT_EQ(card.address_high << 8 | card.address_low, 0x4000);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("set_sram_bank 3")));
}

TEST_P(Bus, BurstReadLoadsHighBeforeLowAndRestoresMode80)
{
    idx = 0x0300;
    burst_read(0xA1, 0x00, 4, true, burst_store);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_read 0xa100 4 store")));
    EXPECT_EQ(idx, 0x0300) << "the caller advances idx";
}

TEST_P(Bus, BurstReadOfTheSamePageLoadsOnlyTheLowByte)
{
    // A high byte of -1 means that no page is loaded and the card keeps the one it has.
    burst_read(-1, 0x80, 2, false, burst_store);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_read same page 0x80 2")));
}

TEST_P(Bus, BurstStoreCopiesThePageIntoMixAtIdx)
{
    // The factor 7 is odd, so the 256 values within a page all differ and a shifted copy would be
    // noticed.
    for (size_t k = 0; k < 0x200; k++) bench.rom()[k] = static_cast<uint8_t>(k * 7 + 1);
    idx = 0x1000;
    EXPECT_EQ(burst_read(0x01, 0x00, 256, false, burst_store), 0);
    EXPECT_TRUE(std::equal(&mix.buffer[0x1000], &mix.buffer[0x1100], bench.rom().begin() + 0x100));
    EXPECT_EQ(mix.buffer[0x1100], 0) << "nothing beyond count bytes";

    // The card advanced only the low byte: a half-page burst from 0x80 of the same page.
    idx = 0x2000;
    // After 256 bytes the low address byte has wrapped to 0x00 and the high byte is still 0x01, so
    // this burst reads from 0x0180.
    EXPECT_EQ(burst_read(-1, 0x80, 128, false, burst_store), 0);
    EXPECT_TRUE(std::equal(&mix.buffer[0x2000], &mix.buffer[0x2080], bench.rom().begin() + 0x180));
}

// SPP stops reading at the difference; EPP reads the burst as one block
// and then compares.
TEST_P(Bus, CompareBurstStopsAtTheFirstDifferenceAndLeavesMode81)
{
    for (size_t k = 0; k < 0x100; k++) bench.rom()[0x100 + k] = static_cast<uint8_t>(k ^ 0x5A);
    idx = 0x0400;
    for (uint16_t k = 0; k < 256; k++) mix.buffer[idx + k] = static_cast<uint8_t>(k ^ 0x5A);
    // Changes the buffer and not the ROM: at index 10 the card gives 10 ^ 0x5A = 0x50 and the
    // buffer holds 0x51. The check of temp below therefore tells that it keeps the card's byte.
    mix.buffer[idx + 10] ^= 0x01;

    EXPECT_EQ(burst_read(0x01, 0x00, 256, true, burst_compare), 0xFF);
    EXPECT_EQ(i, 10);
    EXPECT_EQ(temp, static_cast<uint8_t>(10 ^ 0x5A));
    // Indexes 0 to 10 make 11 reads in SPP. EPP reads all 256, which wraps the low address byte,
    // so the cast below expects 0.
    const int read = type() ? 11 : 256;
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_read 0x0100 256 compare, difference at 10")));
    EXPECT_EQ(bench.machine().card_registers().mode, 0x81);
    EXPECT_EQ(bench.machine().card_registers().address_low, static_cast<uint8_t>(read))
        << "the card advanced once per byte read";

    // The same page matching throughout reads all 256 bytes and restores 0x80.
    mix.buffer[idx + 10] ^= 0x01;
    bench.clear();
    // Relies on idx still being 0x0400 after the first burst, so that the same buffer bytes are
    // compared again.
    EXPECT_EQ(burst_read(0x01, 0x00, 256, true, burst_compare), 0);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_read 0x0100 256 compare, all equal")));
    EXPECT_EQ(bench.machine().card_registers().mode, 0x80);
    EXPECT_EQ(bench.machine().card_registers().address_high, 0x01) << "the high byte stays";
}

TEST_P(Bus, BurstWriteInSramModeHasOneMoreDirectionWrite)
{
    idx = 0;
    mix.buffer[0] = 0x11;
    mix.buffer[1] = 0x22;
    mix.buffer[2] = 0x33;
    burst_write(0xA0, 0x00, 3, 0x81);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_write 0xa000 3 mode 0x81")));
}

TEST_P(Bus, BurstWriteInFlashModeSendsTheFirstByteRightAfterTheSelection)
{
    idx = 0x0100;
    mix.buffer[0x100] = 0xAB;
    mix.buffer[0x101] = 0xCD;
    // The source offset 0x0100 and the target 0x4080 differ, so idx and the address arguments
    // cannot be confused unnoticed.
    burst_write(0x40, 0x80, 2, 0x83);
    EXPECT_TRUE(same_accesses(bench.accesses, golden("burst_write 0x4080 2 mode 0x83")));
}

INSTANTIATE_TEST_SUITE_P(Modes, Bus, testing::Values(uint8_t{1}, uint8_t{0}),
                         [](const testing::TestParamInfo<uint8_t>& p) {
                             // The name becomes part of the test's name, so it must differ between
                             // the two modes.
                             return std::string(test::type_name(p.param));
                         });

}  // namespace
