// The card's EPP handshake line, nWait (status bit 7, busy, inverted at the
// PC): a card that drives it holds it low while it waits and high from the
// start of a strobe to its end, so hardware EPP cycles complete at once; a
// card that does not leaves it to its pull-up, and every hardware EPP
// cycle ends in the port's time-out with the data moved all the same.
#include <gtest/gtest.h>

#include "sim/hardware/clock.h"
#include "sim/hardware/printer_port.h"
#include "tests/support/sim_fixture.h"

namespace {

sim::Config card(bool handshake, sim::PortChip chip = sim::PortChip::epp)
{
    sim::Config c;
    c.card_epp_handshake = handshake;
    c.ports[0].chip = chip;
    return c;
}

TEST(SimEppHandshake, HardwareCyclesTimeOutWithoutNWaitAndStillMoveTheData)
{
    for (bool handshake : {true, false}) {
        SCOPED_TRACE(handshake ? "drives nWait" : "does not drive nWait");
        test::Rig rig(card(handshake));
        sim::PrinterPort& port = rig.m().printer_port(0);
        port.write(2, 0x01);
        port.write(3, 0x01);
        EXPECT_EQ(port.timed_out(), !handshake);
        port.write(1, 0x01);  // this chip clears the flag on a 1 written
        port.write(4, 0x5A);
        EXPECT_EQ(port.timed_out(), !handshake);
        port.write(1, 0x01);
        port.write(2, 0x20);
        EXPECT_EQ(port.read(4), 0x5A);
        EXPECT_EQ(port.timed_out(), !handshake);
        EXPECT_EQ(rig.m().card_registers().address_high, 0x5A);
        EXPECT_TRUE(rig.m().errors().empty());
    }
}

// A cycle that ends in the port's time-out lasts 10 us of the bench's time.
TEST(SimEppHandshake, ATimedOutCycleTakesTenMicroseconds)
{
    for (bool handshake : {true, false}) {
        SCOPED_TRACE(handshake ? "drives nWait" : "does not drive nWait");
        test::Rig rig(card(handshake));
        const uint64_t before = rig.m().clock().now_ns();
        rig.m().out(0x37C, 0x5A);
        EXPECT_EQ(rig.m().clock().now_ns() - before, handshake ? 1000u : 10000u);
    }
}

TEST(SimEppHandshake, NWaitIsLowWhileTheCardWaitsAndHighWhileAStrobeLasts)
{
    for (bool handshake : {true, false}) {
        SCOPED_TRACE(handshake ? "drives nWait" : "does not drive nWait");
        test::Rig rig(card(handshake, sim::PortChip::ps2));
        sim::PrinterPort& port = rig.m().printer_port(0);
        const uint8_t idle = handshake ? 0x80 : 0x00;
        port.write(2, 0x04);
        EXPECT_EQ(port.read(1) & 0x80, idle);
        port.write(2, 0x06);  // data strobe, read
        EXPECT_EQ(port.read(1) & 0x80, 0x00);
        port.write(2, 0x04);
        EXPECT_EQ(port.read(1) & 0x80, idle);
        port.write(2, 0x0D);  // address strobe, write
        EXPECT_EQ(port.read(1) & 0x80, 0x00);
        port.write(2, 0x05);
        EXPECT_EQ(port.read(1) & 0x80, idle);
    }
}

// The kernel's software handshake on a chip without EPP hardware reads the
// byte the card drives on the data lines turned round.
TEST(SimEppHandshake, TheCardDrivesTheByteOnTheDataLinesDuringAReadStrobe)
{
    test::Rig rig(card(true, sim::PortChip::ps2));
    sim::PrinterPort& port = rig.m().printer_port(0);
    test::Pc pc(rig.m(), test::Link::spp);
    pc.set(1, 0xC3);
    pc.select(1);
    port.write(2, 0x24);  // lines turned round, nInit high
    EXPECT_EQ(port.read(0), 0xFF) << "nothing drives them between strobes";
    port.write(2, 0x26);
    EXPECT_EQ(port.read(0), 0xC3);
    port.write(2, 0x06);
    EXPECT_NE(port.read(0), 0xC3) << "forward, the PC's own latch";
}

}  // namespace
