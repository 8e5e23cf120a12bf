/*
 * Checks the search for a card at three depths. ProbeScan takes simulated machines through
 * read_port_table, scan_ports and print_card_report; ProbeSequence calls check_port for one port
 * and looks at the accesses; ProbeEcho drives check_port_xpp, the test of a single mode, against
 * scripted answers. The result is left in shared variables such as port_type and epp_spp, so each
 * test resets the state first and has its port in place before it probes.
 */
#include "link/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/state.h"
#include "sim/hardware/machine.h"
#include "tests/support/card_protocol.h"
#include "tests/support/golden_trace.h"
#include "tests/support/scripted_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::same_accesses;

// Ports are counted from 1 in card_port and answered, and card_port 0 leaves the machine without a
// card. port_type is the mode chosen, 0 for EPP; epp_spp is 1 in the cases where the SPP test
// passes, even if EPP is then chosen.
struct ScanCase {
    const char* name;
    std::vector<sim::Port> ports;
    unsigned card_port;
    unsigned answered;  // 0: no card found
    uint8_t port_type;
    uint8_t epp_spp;
    const char* report;
};

// The two flags say whether the port works in SPP mode and in EPP mode, in that order.
const sim::Port both{0x378, true, true};
const sim::Port second_both{0x278, true, true};
const sim::Port epp_only{0x378, false, true};
const sim::Port spp_only{0x378, true, false};
const sim::Port mono{0x3BC, true, true};

// EPP is chosen wherever both modes work, except at 0x3BC, which stays in SPP mode although its
// port could do both. In the last case a card is attached, but its port works in neither mode, so
// the scan finds nothing.
const ScanCase scan_cases[] = {
    {"one_port_epp_and_spp", {both}, 1, 1, 0, 1, "Tolvar card found at port1(EPP and SPP)\n"},
    {"card_on_first_of_two", {both, second_both}, 1, 1, 0, 1, "Tolvar card found at port1(EPP and SPP)\n"},
    {"card_on_second_of_two", {both, second_both}, 2, 2, 0, 1, "Tolvar card found at port2(EPP and SPP)\n"},
    {"epp_only", {epp_only}, 1, 1, 0, 0, "Tolvar card found at port1(EPP)\n"},
    {"spp_only", {spp_only}, 1, 1, 1, 1, "Tolvar card found at port1(SPP)\n"},
    {"at_0x3bc", {mono}, 1, 1, 1, 1, "Tolvar card found at port1(SPP)\n"},
    {"no_card", {both}, 0, 0, 0, 0, nullptr},
    {"no_card_on_two", {both, second_both}, 0, 0, 0, 0, nullptr},
    {"port_with_neither_mode", {sim::Port{0x378, false, false}}, 1, 0, 0, 0, nullptr},
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ProbeScan : public testing::TestWithParam<ScanCase> {};

TEST_P(ProbeScan, FindsTheCardAndChoosesTheMode)
{
    const ScanCase& c = GetParam();
    reset_state();
    sim::Config config;
    config.ports = c.ports;
    config.card_port = c.card_port;
    test::SimBench bench(config);

    // Must run before scan_ports: it fills the port list and port_no, which counts the ports
    // present whether or not a card answers.
    read_port_table();
    const unsigned answered = scan_ports();
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(port_no, c.ports.size());
    EXPECT_EQ(epp_spp, c.epp_spp);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(bench.machine().errors().empty()) << bench.machine().errors().front();
    // The checks below index the port list with answered - 1, which needs a card to have been
    // found.
    if (answered == 0) return;

    EXPECT_EQ(port_type, c.port_type);
    // With the card on the second of two ports, answered is 2, so port_8 must be 0x278 and port_c
    // 0x27C. A scan that went on, or left the first port's addresses in place, would fail here.
    EXPECT_EQ(port_8, c.ports[answered - 1].base) << "register addresses stay on the answering port";
    EXPECT_EQ(port_c, c.ports[answered - 1].base + 4);
    // Whatever the mode, the probe leaves the card idle and the lines released.
    EXPECT_EQ(bench.accesses.back(), test::out(port_a, 0x04));
    test::begin_capture();
    print_card_report(answered);
    EXPECT_EQ(test::end_capture(), c.report);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeScan, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<ScanCase>& p) { return std::string(p.param.name); });

TEST(ProbeSequence, SppFallbackEndsTheLinkInSppModeAfterTheFailedEppAttempt)
{
    reset_state();
    sim::Config config;
    config.ports = {spp_only};
    test::SimBench bench(config);
    select_port(0x378);

    ASSERT_EQ(check_port(), 0);
    EXPECT_EQ(port_type, 1);

    // SPP test passed, EPP test (which uses base+3 and base+4) failed, then end_port in SPP.
    std::vector<test::Step> expected = test::golden_trace(test::Link::spp, "check_port_xpp passes");
    // The EPP attempt stops at its first read-back, so register 0 is not read. The end_port that
    // follows must already be in SPP mode, since this port does not carry EPP cycles.
    const std::vector<test::Step> epp_fail =
        test::golden_trace(test::Link::epp, "check_port_xpp fails at register 1");
    const std::vector<test::Step> fallback = test::golden_trace(test::Link::spp, "end_port");
    expected.insert(expected.end(), epp_fail.begin(), epp_fail.end());
    expected.insert(expected.end(), fallback.begin(), fallback.end());
    EXPECT_TRUE(same_accesses(bench.accesses, expected));
}

TEST(ProbeSequence, PortAt0x3BCIsNeverDrivenInEppMode)
{
    reset_state();
    sim::Config config;
    config.ports = {mono};
    test::SimBench bench(config);
    select_port(0x3BC);

    ASSERT_EQ(check_port(), 0);
    EXPECT_EQ(port_type, 1);
    // 0x3BC + 3 and 0x3BC + 4 are the EPP address and data registers. The second, 0x3C0, falls in
    // the range of the VGA registers, so a write there could reach the display adapter.
    const auto touches_epp = [](const test::Access& a) { return a.address == 0x3BF || a.address == 0x3C0; };
    EXPECT_TRUE(std::none_of(bench.accesses.begin(), bench.accesses.end(), touches_epp));
    EXPECT_TRUE(bench.machine().errors().empty());

    // Without a card there the probe fails after the SPP attempt alone.
    reset_state();
    config.card_port = 0;
    test::SimBench empty(config);
    select_port(0x3BC);
    EXPECT_EQ(check_port(), 1);
    // The mode is still SPP, because EPP was not tried. On a port where both attempts fail it ends
    // as 0.
    EXPECT_EQ(port_type, 1);
    EXPECT_TRUE(std::none_of(empty.accesses.begin(), empty.accesses.end(), touches_epp));
    EXPECT_TRUE(empty.machine().errors().empty());
}

// A device on the port that answers the two read-backs with given bytes.
// In SPP mode a byte b appears as status (b & 0x0F) << 3, then (b >> 4) << 3.
struct EchoCase {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> answers;  // register 1, then register 0
    uint8_t status;
    unsigned reads;  // read_data calls made
};

// The test expects 0x12 from register 1, then 0x34 from register 0. A wrong first answer ends it
// after one read, so reads is 1; a wrong second answer is found after two.
const EchoCase echo_cases[] = {
    {"spp_both_match", 1, {0x12, 0x34}, 0, 2},  {"epp_both_match", 0, {0x12, 0x34}, 0, 2},
    {"spp_high_only", 1, {0x12, 0x35}, 1, 2},   {"epp_high_only", 0, {0x12, 0x35}, 1, 2},
    {"spp_low_swapped", 1, {0x34, 0x12}, 1, 1}, {"epp_high_wrong", 0, {0x13, 0x34}, 1, 1},
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class ProbeEcho : public testing::TestWithParam<EchoCase> {};

TEST_P(ProbeEcho, PassesOnlyWhenBothAddressRegistersReadBack)
{
    const EchoCase& c = GetParam();
    reset_state();
    test::ScriptedPort script;
    test::use_port(0x378, c.type);
    for (uint8_t b : c.answers) {
        // One SPP byte takes two status reads: 0x12 becomes 0x10, then 0x08. An EPP byte is a
        // single read of base + 4.
        if (c.type)
            script.answer(0x379,
                          {static_cast<uint8_t>((b & 0x0F) << 3), static_cast<uint8_t>((b >> 4) << 3)});
        else
            script.answer(0x37C, {b});
    }

    EXPECT_EQ(check_port_xpp(), c.status);

    // A failed test returns at once, without end_port.
    const char* section = c.status == 0  ? "check_port_xpp passes"
                          : c.reads == 1 ? "check_port_xpp fails at register 1"
                                         : "check_port_xpp fails at register 0";
    // The trace also fixes where a failed test stops, which the returned status, 1 in both kinds
    // of failure, does not tell.
    EXPECT_TRUE(same_accesses(script.accesses, test::golden_trace(test::link_of(c.type), section)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeEcho, testing::ValuesIn(echo_cases),
                         [](const testing::TestParamInfo<EchoCase>& p) { return std::string(p.param.name); });

TEST(ProbeEcho, DeviceEchoingOnlyTheHighRegisterIsNoCardInEitherMode)
{
    reset_state();
    test::ScriptedPort script;
    select_port(0x378);
    script.answer(0x379, {0x10, 0x08, 0x28, 0x18});  // SPP: 0x12, then 0x35
    script.answer(0x37C, {0x12, 0x35});              // EPP: the same
    EXPECT_EQ(check_port(), 1);
    EXPECT_EQ(epp_spp, 0);
    EXPECT_EQ(port_type, 0);
    const auto releases = [](const test::Access& a) {
        return a.write && a.address == 0x37A && a.value == 0x04;
    };
    // 0x04 on the control register is end_port's last write. Neither mode passed, so the probe
    // returns without it.
    EXPECT_TRUE(std::none_of(script.accesses.begin(), script.accesses.end(), releases));
}

}  // namespace
