// The printer-port chips as port cycles reach them: which chip kind and
// ECR mode let the EPP registers work, the EPP time-out flag of each kind
// of chip, the data direction, the interrupt enable, and a kernel control
// write that the card would take as a cycle.
#include <gtest/gtest.h>

#include <string>

#include "sim/hardware/error_log.h"
#include "sim/hardware/printer_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Rig;

sim::Config with_port(const sim::Port& port)
{
    sim::Config c;
    c.ports = {port};
    return c;
}

sim::Port chip(sim::PortChip kind)
{
    sim::Port p;
    p.chip = kind;
    return p;
}

// An EPP address cycle selecting register 1, a data cycle writing value,
// and a data cycle reading it back, as port cycles.
uint8_t epp_round_trip(sim::PrinterPort& port, uint8_t value)
{
    port.write(2, 0x01);
    port.write(3, 0x01);
    port.write(4, value);
    port.write(2, 0x00);
    return port.read(4);
}

struct Reach {
    const char* what;
    friend void PrintTo(const Reach& r, std::ostream* os) { *os << r.what; }
    sim::PortChip chip;
    bool epp_enabled;
    uint8_t ecr;  // written first where the chip has one
    bool works;
};

class SimPortChip : public testing::TestWithParam<Reach> {};

TEST_P(SimPortChip, EppRegistersWorkOnlyOnAnEppChipOrInTheEcrsEppMode)
{
    const Reach& c = GetParam();
    sim::Port p = chip(c.chip);
    p.epp = c.epp_enabled;
    Rig rig(with_port(p));
    sim::PrinterPort& port = rig.m().printer_port(0);
    if (port.has_ecr()) port.write_ecr(c.ecr);
    const uint8_t read = epp_round_trip(port, 0x5A);
    EXPECT_EQ(read, c.works ? 0x5A : 0xFF);
    EXPECT_EQ(rig.m().card_registers().address_high, c.works ? 0x5A : 0x00);
    EXPECT_EQ(rig.m().card_registers().index, c.works ? 1 : 0);
    EXPECT_FALSE(port.timed_out())
        << "base+3 and base+4 decode nothing where EPP is off: no cycle, no time-out";
    EXPECT_TRUE(rig.m().errors().empty());

    // The direct path: EPP works on any chip with EPP hardware, whatever
    // the ECR holds; without, the cycle reads 0xFF and times out.
    Rig direct(with_port(p));
    test::Pc pc(direct.m(), test::Link::epp);
    const bool hardware = c.epp_enabled && c.chip != sim::PortChip::spp;
    pc.set(1, 0x5A);
    EXPECT_EQ(pc.get(1), hardware ? 0x5A : 0xFF);
    EXPECT_EQ((pc.status() & 0x01) != 0, !hardware);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimPortChip,
    testing::Values(Reach{"spp", sim::PortChip::spp, true, 0, false},
                    Reach{"epp", sim::PortChip::epp, true, 0, true},
                    Reach{"ecp_epp_as_parport_pc_leaves_it", sim::PortChip::ecp_epp, true, 0x34, false},
                    Reach{"ecp_epp_in_epp_mode", sim::PortChip::ecp_epp, true, 0x94, true},
                    Reach{"ecp_epp_in_spp_mode", sim::PortChip::ecp_epp, true, 0x14, false},
                    Reach{"ecp_epp_in_ecp_mode", sim::PortChip::ecp_epp, true, 0x74, false},
                    Reach{"ecp_epp_in_mode_111", sim::PortChip::ecp_epp, true, 0xF4, false},
                    Reach{"epp_switched_off", sim::PortChip::epp, false, 0, false},
                    Reach{"ecp_epp_switched_off", sim::PortChip::ecp_epp, false, 0x94, false}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

TEST(SimPortChip, TheEcrSitsAtTheEcpHighBasePlusTwoAndReadsItsFifoAsEmpty)
{
    Rig mainboard(with_port(chip(sim::PortChip::ecp_epp)));
    sim::PrinterPort& port = mainboard.m().printer_port(0);
    ASSERT_TRUE(port.has_ecr());
    EXPECT_EQ(port.ecr_address(), 0x77A);
    EXPECT_EQ(port.read_ecr(), 0x35) << "PS2 mode as parport_pc leaves it; bit 0: FIFO empty";
    port.write_ecr(0x97);
    EXPECT_EQ(port.read_ecr(), 0x95) << "bits 0 and 1 are the FIFO's state, not written";

    sim::Port card = chip(sim::PortChip::ecp_epp);
    card.base = 0xD010;
    card.ecp_base = 0xD008;
    Rig pci(with_port(card));
    EXPECT_EQ(pci.m().printer_port(0).ecr_address(), 0xD00A);

    Rig pure(with_port(chip(sim::PortChip::epp)));
    EXPECT_FALSE(pure.m().printer_port(0).has_ecr());
}

// Sets the port's time-out flag as an unanswered EPP cycle leaves it,
// with the card still there.
void set_timeout(Rig& rig)
{
    std::string state = rig.m().save_state();
    const std::string key = "port0.timeout 0x";
    size_t at = state.find(key);
    ASSERT_NE(at, std::string::npos);
    state[at + key.size()] = '1';
    ASSERT_TRUE(rig.m().load_state(state));
    ASSERT_TRUE(rig.m().printer_port(0).timed_out());
}

struct Clearing {
    const char* what;
    friend void PrintTo(const Clearing& c, std::ostream* os) { *os << c.what; }
    sim::TimeoutClear clear;
    bool by_read;
    bool by_one;
    bool by_zero;
};

class SimEppTimeout : public testing::TestWithParam<Clearing> {};

TEST_P(SimEppTimeout, ClearsTheWayItsChipDoes)
{
    const Clearing& c = GetParam();
    sim::Port p = chip(sim::PortChip::epp);
    p.timeout_clear = c.clear;
    sim::Config config = with_port(p);
    config.card_port = 0;
    Rig rig(config);
    sim::PrinterPort& port = rig.m().printer_port(0);

    EXPECT_EQ(epp_round_trip(port, 0x12), 0xFF);
    EXPECT_TRUE(port.timed_out()) << "no card answers the cycle";
    EXPECT_EQ(port.read(1) & 0x01, 0x01) << "the read that clears it still shows it";
    EXPECT_EQ(!port.timed_out(), c.by_read);

    set_timeout(rig);
    port.write(1, 0x01);
    EXPECT_EQ(!port.timed_out(), c.by_one);
    set_timeout(rig);
    port.write(1, 0x00);
    EXPECT_EQ(!port.timed_out(), c.by_zero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimEppTimeout,
    testing::Values(Clearing{"status_read", sim::TimeoutClear::status_read, true, false, false},
                    Clearing{"write_one", sim::TimeoutClear::write_one, false, true, false},
                    Clearing{"write_zero", sim::TimeoutClear::write_zero, false, false, true}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

TEST(SimEppTimeout, AStickyFlagStopsEveryEppCycleUntilCleared)
{
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky" : "not sticky");
        sim::Port p = chip(sim::PortChip::epp);
        p.timeout_sticky = sticky;
        Rig rig(with_port(p));
        sim::PrinterPort& port = rig.m().printer_port(0);
        set_timeout(rig);
        EXPECT_EQ(epp_round_trip(port, 0x34), sticky ? 0xFF : 0x34);
        EXPECT_EQ(rig.m().card_registers().address_high, sticky ? 0x00 : 0x34);
        EXPECT_TRUE(port.timed_out()) << "a cycle that works does not clear it";
        port.write(1, 0x01);
        EXPECT_EQ(epp_round_trip(port, 0x56), 0x56);
    }
}

TEST(SimPortChip, TurnedRoundDataLinesAreLeftFloatingByTheCard)
{
    // The card drives the data lines only inside an EPP read cycle, so a
    // software write strobe on turned-round lines writes 0xFF.
    Rig rig(with_port(chip(sim::PortChip::epp)));
    sim::PrinterPort& port = rig.m().printer_port(0);
    port.write(0, 0x21);
    port.write(2, 0x21);
    EXPECT_EQ(port.read(0), 0xFF);
    EXPECT_EQ(port.read(2), 0xE1);
    port.write(2, 0x29);
    port.write(2, 0x21);
    EXPECT_EQ(rig.m().card_registers().index, 3) << "the index the card took: the floating lines";
    port.write(2, 0x01);
    EXPECT_EQ(port.read(0), 0x21);

    // A chip without a bidirectional data register cannot turn them.
    Rig spp(with_port(chip(sim::PortChip::spp)));
    sim::PrinterPort& plain = spp.m().printer_port(0);
    plain.write(0, 0x21);
    plain.write(2, 0x21);
    EXPECT_EQ(plain.read(2), 0xC1);
    EXPECT_EQ(plain.read(0), 0x21);
}

TEST(SimPortChip, TheInterruptEnableCountsAcknowledgeEdgesAndTheCardNeverSeesIt)
{
    // SPP reads of a byte whose nibbles differ in bit 3 move nAck (status
    // bit 6) between the two halves.
    struct Run {
        bool irq;
        uint8_t enable;
        uint64_t interrupts;
    };
    for (const Run& run : {Run{true, 0x10, 2}, Run{true, 0x00, 0}, Run{false, 0x10, 0}}) {
        SCOPED_TRACE(std::to_string(run.irq) + " " + std::to_string(run.enable));
        sim::Port p = chip(sim::PortChip::epp);
        p.irq = run.irq;
        Rig rig(with_port(p));
        sim::PrinterPort& port = rig.m().printer_port(0);
        auto control = [&](uint8_t v) { port.write(2, static_cast<uint8_t>(v | run.enable)); };
        control(0x01);
        port.write(0, 0x00);
        control(0x09);
        control(0x01);
        port.write(0, 0x87);
        control(0x03);
        control(0x01);
        for (int k = 0; k < 2; ++k) {
            control(0x00);
            control(0x02);
            uint8_t low = port.read(1);
            control(0x06);
            uint8_t high = port.read(1);
            control(0x00);
            EXPECT_EQ(((low >> 3) & 0x0F) | ((high << 1) & 0xF0), 0x87);
        }
        EXPECT_EQ(port.interrupts(), run.interrupts);
        EXPECT_EQ(rig.m().card_registers().address_low, 0x87);
        EXPECT_TRUE(rig.m().errors().empty());
    }
}

TEST(SimPortChip, AKernelControlWriteThatTheCardTakesAsACycleIsMisuse)
{
    Rig rig(with_port(chip(sim::PortChip::epp)));
    sim::PrinterPort& port = rig.m().printer_port(0);
    // The claim's 0x0C begins an address strobe with nWrite high: the card
    // only presents its index, and takes nothing.
    port.write(2, 0x0C, "claim");
    port.write(2, 0x04);
    EXPECT_TRUE(rig.m().errors().empty());
    // A data strobe begun by the kernel with nWrite high is a register read.
    port.write(2, 0x06, "termination back to compatibility mode");
    ASSERT_EQ(rig.m().errors().size(), 1u);
    EXPECT_NE(rig.m().errors()[0].find("termination back to compatibility mode"), std::string::npos)
        << rig.m().errors()[0];
    // The same strobe asked for by the program is no misuse.
    port.write(2, 0x04);
    port.write(2, 0x06);
    EXPECT_EQ(rig.m().errors().size(), 1u);
}

}  // namespace
