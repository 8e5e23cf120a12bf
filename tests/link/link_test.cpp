/*
 * Checks the port link access by access: a test chooses a base address and a mode, calls link
 * functions and compares the reads and writes they made, in order, with an expected list. The
 * LinkOnBench tests run on a simulated bench whose registers hold what is written, so data can
 * also be read back; the SPP read test scripts the status bytes instead. start() comes before the
 * calls under test, because it selects the port and mode and empties the record. Longer sequences
 * are compared with golden traces, short ones are spelled out.
 */
#include "link/link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/state.h"
#include "link/card.h"
#include "platform/platform.h"
#include "tests/support/card_protocol.h"
#include "tests/support/golden_trace.h"
#include "tests/support/scripted_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Access;
using test::same_accesses;

// Values for the port type. Zero means EPP and any other value SPP, so 1 is just the usual SPP
// value.
constexpr uint8_t spp = 1;
constexpr uint8_t epp = 0;

class LinkOnBench : public testing::Test {
protected:
    void SetUp() override { reset_state(); }
    // The record is cleared after the port is selected, so a test's expected list begins with its
    // own first call. Calling it again in a test switches the mode and begins a new list.
    void start(uint16_t base, uint8_t type)
    {
        test::use_port(base, type);
        bench.clear();
    }
    test::SimBench bench;
};

// The card shows bits 0-3 of the byte on status bits 3-6 during the first
// strobe and bits 4-7 during the second; status bits 0-2 and 7 carry nothing.
struct NibbleCase {
    uint8_t low_status;
    uint8_t high_status;
    uint8_t byte;
};

TEST(LinkSppRead, ComposesTheByteFromStatusBits3To6OfBothReads)
{
    // In the last case 0x50 >> 3 gives 0xA for the low half and 0x28 >> 3 gives 0x5 for the high
    // half, so the byte is 0x5A. The status 0x87 sets just the four bits that carry nothing and
    // must read as 0.
    const NibbleCase cases[] = {
        {0x78, 0x78, 0xFF}, {0x87, 0x87, 0x00}, {0x78, 0x00, 0x0F}, {0x00, 0x78, 0xF0},
        {0x08, 0x40, 0x81}, {0x40, 0x08, 0x18}, {0xFF, 0x87, 0x0F}, {0x50, 0x28, 0x5A},
    };
    for (const NibbleCase& c : cases) {
        reset_state();
        test::ScriptedPort script;
        test::use_port(0x378, spp);
        script.answer(0x379, {c.low_status, c.high_status});
        EXPECT_EQ(read_data(), c.byte)
            << std::hex << "status 0x" << int(c.low_status) << " then 0x" << int(c.high_status);
        // Each status read has to follow its own control write: 0x02 brings up the low half, 0x06
        // the high half, and 0x00 ends the cycle.
        const std::vector<Access> expected = {
            test::out(0x37A, 0x00), test::out(0x37A, 0x02),         test::in(0x379, c.low_status),
            test::out(0x37A, 0x06), test::in(0x379, c.high_status), test::out(0x37A, 0x00),
        };
        EXPECT_EQ(script.accesses, expected);
    }
}

TEST_F(LinkOnBench, SetAiMakesExactlyTheModesSequence)
{
    start(0x378, spp);
    set_ai(3);
    // In SPP mode the number must be on the data lines before control 0x09 strobes it in, and 0x01
    // ends the strobe. In EPP mode one write to base + 3 replaces these three steps.
    const std::vector<Access> spp_sequence = {
        test::out(0x37A, 0x01), test::out(0x37A, 0x01), test::out(0x378, 0x03),
        test::out(0x37A, 0x09), test::out(0x37A, 0x01),
    };
    EXPECT_EQ(bench.accesses, spp_sequence);

    start(0x378, epp);
    set_ai(3);
    const std::vector<Access> epp_sequence = {
        test::out(0x37A, 0x01),
        test::out(0x37A, 0x01),
        test::out(0x37B, 0x03),
    };
    EXPECT_EQ(bench.accesses, epp_sequence);
}

TEST_F(LinkOnBench, SetAiDataSelectsThenWritesWithoutFurtherControlWrites)
{
    start(0x278, spp);
    set_ai_data(2, 0x80);
    // The two strobes differ: 0x09 takes the byte on the data lines as a register number, 0x03
    // takes it as data. Mixing them up would write the value 0x80 as a selection.
    const std::vector<Access> spp_sequence = {
        test::out(0x27A, 0x01), test::out(0x278, 0x02), test::out(0x27A, 0x09), test::out(0x27A, 0x01),
        test::out(0x278, 0x80), test::out(0x27A, 0x03), test::out(0x27A, 0x01),
    };
    EXPECT_EQ(bench.accesses, spp_sequence);

    start(0x278, epp);
    set_ai_data(2, 0x80);
    const std::vector<Access> epp_sequence = {
        test::out(0x27A, 0x01),
        test::out(0x27B, 0x02),
        test::out(0x27A, 0x01),
        test::out(0x27C, 0x80),
    };
    EXPECT_EQ(bench.accesses, epp_sequence);
}

TEST_F(LinkOnBench, EppDataAccessIsOneCycleOnBasePlus4AndLeavesControlAlone)
{
    start(0x378, epp);
    // Puts a known value in register 0 and leaves it selected; clearing the record afterwards
    // leaves write_data's access alone to be counted.
    set_ai_data(0, 0x5A);
    set_ai(0);
    bench.clear();
    write_data(0xC3);
    ASSERT_EQ(bench.accesses.size(), 1u);
    EXPECT_EQ(bench.accesses[0], test::out(0x37C, 0xC3));

    // Selecting and writing leave control at 0x01, so it is set to 0x00 for the read. This comes
    // before clear(), or it would count as a second access.
    io_out(port_a, 0x00);
    bench.clear();
    const uint8_t value = read_data();
    ASSERT_EQ(bench.accesses.size(), 1u);
    EXPECT_FALSE(bench.accesses[0].write);
    EXPECT_EQ(bench.accesses[0].address, 0x37C);
    EXPECT_EQ(value, 0xC3) << "address low register reads back what was written";
}

// The callers' direction writes: one control access each in both modes (the
// read direction holds bit 5 in EPP mode), with which the selected register
// reads back in both.
TEST_F(LinkOnBench, DirectionWritesAreOneControlWriteInBothModes)
{
    for (uint8_t type : {spp, epp}) {
        SCOPED_TRACE(type ? "SPP" : "EPP");
        start(0x378, type);
        set_ai_data(0, 0x96);
        set_ai(0);
        bench.clear();
        set_write_direction();
        set_read_direction();
        const uint8_t read = type == epp ? 0x20 : 0x00;
        const std::vector<Access> expected = {test::out(0x37A, 0x01), test::out(0x37A, read)};
        EXPECT_EQ(bench.accesses, expected);
        // Reading 0x96 back shows that the two direction writes kept both the selected register
        // and its value.
        EXPECT_EQ(read_data(), 0x96);
    }
}

TEST_F(LinkOnBench, SppDataWriteIsAStrobedCycleOnTheDataLines)
{
    start(0x378, spp);
    write_data(0xA5);
    // No register number is sent: the byte goes to whichever register is selected already.
    const std::vector<Access> expected = {
        test::out(0x378, 0xA5),
        test::out(0x37A, 0x03),
        test::out(0x37A, 0x01),
    };
    EXPECT_EQ(bench.accesses, expected);
}

TEST_F(LinkOnBench, InitPortClearsTheTimeoutFirstAndEndsInMode80EndPortReleasesTheLines)
{
    for (uint8_t type : {spp, epp}) {
        SCOPED_TRACE(type ? "SPP" : "EPP");
        start(0x378, type);
        init_port();
        ASSERT_FALSE(bench.accesses.empty());
        // The first and last accesses are checked on their own as well as through the golden
        // traces, so these two rules hold even if a trace is recorded anew.
        EXPECT_EQ(bench.accesses.front(), test::out(0x379, 0x01));
        EXPECT_TRUE(same_accesses(bench.accesses, test::golden_trace(test::link_of(type), "init_port")));

        start(0x378, type);
        end_port();
        ASSERT_FALSE(bench.accesses.empty());
        EXPECT_EQ(bench.accesses.back(), test::out(0x37A, 0x04));
        EXPECT_TRUE(same_accesses(bench.accesses, test::golden_trace(test::link_of(type), "end_port")));
    }
}

TEST_F(LinkOnBench, AnyNonzeroPortTypeIsSpp)
{
    // 2 and 0x80 have bit 0 clear, so code that tested that bit, or compared with 1, would take
    // them for EPP and fail here.
    for (uint8_t type : {uint8_t{1}, uint8_t{2}, uint8_t{0x80}, uint8_t{0xFF}}) {
        SCOPED_TRACE(int(type));
        start(0x378, type);
        set_ai_data(1, 0x5A);
        set_ai(1);
        io_out(port_a, 0x00);
        const uint8_t value = read_data();
        EXPECT_EQ(value, 0x5A);
        EXPECT_TRUE(same_accesses(bench.accesses,
                                  test::golden_trace(test::Link::spp, "register 1 written and read back")));
    }
}

TEST_F(LinkOnBench, AddressRegistersReadBackInBothModes)
{
    for (uint8_t type : {spp, epp}) {
        SCOPED_TRACE(type ? "SPP" : "EPP");
        start(0x378, type);
        init_port();
        // Both registers are written before either is read, with different values, so a link that
        // mixed up the two numbers would return the wrong one.
        const uint8_t values[][2] = {{0x00, 0xFF}, {0xFF, 0x00}, {0xA5, 0x5A}, {0x12, 0x34}};
        for (const auto& v : values) {
            set_ai_data(0, v[0]);
            set_ai_data(1, v[1]);
            set_ai(0);
            io_out(port_a, 0x00);
            EXPECT_EQ(read_data(), v[0]);
            set_ai(1);
            io_out(port_a, 0x00);
            EXPECT_EQ(read_data(), v[1]);
        }
        end_port();
    }
}

}  // namespace
