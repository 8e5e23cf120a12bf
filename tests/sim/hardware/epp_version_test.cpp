// The EPP version of a port chip, as port cycles reach it: a 1.9 chip turns
// its data lines round for a read cycle by itself; a 1.7 chip makes a read
// cycle only while control bit 5 has turned them round, and a write cycle
// with them turned round drives nothing.
#include <gtest/gtest.h>

#include "sim/hardware/printer_port.h"
#include "tests/support/sim_fixture.h"

namespace {

struct Version {
    const char* what;
    friend void PrintTo(const Version& v, std::ostream* os) { *os << v.what; }
    sim::PortChip chip;
    sim::EppVersion version;
    uint8_t read_control;   // written before the read cycle
    uint8_t write_control;  // written before the write cycle
    bool card_read;         // the read gives the card's register, not the data latch
    uint8_t card_takes;     // what the write cycle leaves in the card's register
};

class SimEppVersion : public testing::TestWithParam<Version> {};

TEST_P(SimEppVersion, ReadsAndWritesReachTheCardOnlyWithTheDataLinesTheChipNeeds)
{
    const Version& v = GetParam();
    sim::Config c;
    c.ports[0].chip = v.chip;
    c.ports[0].epp_version = v.version;
    test::Rig rig(c);
    sim::PrinterPort& port = rig.m().printer_port(0);
    if (port.has_ecr()) port.write_ecr(sim::ecr_mode_epp);
    port.write(0, 0xC3);  // the data latch
    port.write(2, 0x01);
    port.write(3, 0x00);  // register 0, the address low byte
    port.write(4, 0x5A);
    port.write(2, v.read_control);
    EXPECT_EQ(port.read(4), v.card_read ? 0x5A : 0xC3);
    port.write(2, v.write_control);
    port.write(4, 0x96);
    EXPECT_EQ(rig.m().card_registers().address_low, v.card_takes);
    EXPECT_FALSE(port.timed_out());
    EXPECT_TRUE(rig.m().errors().empty()) << rig.m().errors()[0];

    // The direct path is the same port.
    test::Rig direct(c);
    direct.m().out(0x378, 0xC3);
    direct.m().out(0x37A, 0x01);
    direct.m().out(0x37B, 0x00);
    direct.m().out(0x37C, 0x5A);
    direct.m().out(0x37A, v.read_control);
    EXPECT_EQ(direct.m().in(0x37C), v.card_read ? 0x5A : 0xC3);
    direct.m().out(0x37A, v.write_control);
    direct.m().out(0x37C, 0x96);
    EXPECT_EQ(direct.m().card_registers().address_low, v.card_takes);
}

using sim::EppVersion;
using sim::PortChip;
INSTANTIATE_TEST_SUITE_P(
    Cases, SimEppVersion,
    testing::Values(
        Version{"epp_19_forward", PortChip::epp, EppVersion::v1_9, 0x00, 0x01, true, 0x96},
        Version{"epp_19_reversed", PortChip::epp, EppVersion::v1_9, 0x20, 0x21, true, 0x96},
        Version{"epp_17_forward", PortChip::epp, EppVersion::v1_7, 0x00, 0x01, false, 0x96},
        Version{"epp_17_reversed", PortChip::epp, EppVersion::v1_7, 0x20, 0x21, true, 0xFF},
        Version{"ecp_epp_17_forward", PortChip::ecp_epp, EppVersion::v1_7, 0x00, 0x01, false, 0x96},
        Version{"ecp_epp_17_reversed", PortChip::ecp_epp, EppVersion::v1_7, 0x20, 0x21, true, 0xFF}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
