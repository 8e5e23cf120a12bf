// The printer ports and the Tolvar card: register cycles in both link
// modes, the SPP line decoding and nibble presentation, the card's modes,
// and what ports without the card or without EPP/SPP show.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/support/benches.h"
#include "tests/support/flash_commands.h"
#include "tests/support/param_names.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

// Drives the simulated card as a PC program would, through Pc on an SPP or EPP link, and checks
// the effect from the other side in the Rig's registers, ROM, SRAM, error list and access
// counters. Registers 0 and 1 hold the low and high address bytes, register 2 the mode, and
// register 3 is the window to the cartridge at that address. An access selects a register first
// and then moves data, and the selection lasts. The early tests cover registers and raw line
// changes, the middle ones the modes, and the last ones ports that lack a link, a card or valid
// EPP addresses.
sim::Config flash_cart() { return test::flash_cart(sim::Flash::mx16); }

// ROM bytes that tell their offset apart.
void fill_pattern(std::vector<uint8_t>& rom)
{
    // Neighbouring bytes differ by 7, the same place in the next 256-byte page by 13 and in the
    // next 16 KiB bank by 65, all modulo 256. A read that slips by one of these steps therefore
    // gives a wrong value.
    for (size_t n = 0; n < rom.size(); ++n) rom[n] = static_cast<uint8_t>(n * 7 + (n >> 8) * 13 + (n >> 14));
}

// Runs each TEST_P below once per link, since both must leave the card in the same state.
class SimLink : public testing::TestWithParam<Link> {};
INSTANTIATE_TEST_SUITE_P(Cases, SimLink, testing::Values(Link::spp, Link::epp), [](const auto& param_info) {
    return std::string(test::link_name(param_info.param));
});

TEST_P(SimLink, RegistersReadBackAndSelectionStays)
{
    Rig rig(flash_cart());
    Pc pc(rig.m(), GetParam());
    for (uint8_t value : std::initializer_list<uint8_t>{0x00, 0x12, 0x34, 0xA5, 0x5A, 0xFF}) {
        pc.set(0, value);
        pc.set(1, static_cast<uint8_t>(~value));
        pc.set(2, static_cast<uint8_t>(value ^ 0x3C));
        EXPECT_EQ(pc.get(0), value);
        EXPECT_EQ(pc.get(1), static_cast<uint8_t>(~value));
        EXPECT_EQ(pc.get(2), static_cast<uint8_t>(value ^ 0x3C));
        EXPECT_EQ(pc.read(), static_cast<uint8_t>(value ^ 0x3C)) << "the selection stays until the next one";
    }
    // The last round wrote 0xFF, its complement 0x00 and then the mode, so register 2 is still
    // selected.
    sim::CardRegisters r = rig.m().card_registers();
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.address_low, 0xFF);
    EXPECT_EQ(r.address_high, 0x00);
}

TEST_P(SimLink, AutoIncrementAdvancesOnlyTheLowByte)
{
    Rig rig(flash_cart());
    fill_pattern(rig.rom);
    Pc pc(rig.m(), GetParam());
    pc.set(2, 0x81);
    pc.address(0x12FE);
    pc.select(3);
    // The low byte wraps from 0xFF to 0x00 without a carry, so the third read comes from 0x1200
    // and not 0x1300. The pattern makes those two bytes differ by 13, which would expose a carry.
    for (uint16_t a : std::initializer_list<uint16_t>{0x12FE, 0x12FF, 0x1200, 0x1201})
        EXPECT_EQ(pc.read(), rig.rom[a]) << std::hex << a;
    EXPECT_EQ(rig.m().card_registers().address_low, 0x02);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x12);

    // Writes advance too: three SRAM bytes from the end of a page.
    pc.cart_write(0x0000, 0x0A);
    pc.set(2, 0x81);
    pc.address(0xA1FF);
    pc.select(3);
    // 0xA1FF is SRAM offset 0x1FF. The next two writes wrap to 0xA100 and 0xA101, and offset
    // 0x200, where a carry would lead, must stay zero.
    for (uint8_t v : std::initializer_list<uint8_t>{0x11, 0x22, 0x33}) pc.write(v);
    EXPECT_EQ(rig.sram[0x1FF], 0x11);
    EXPECT_EQ(rig.sram[0x100], 0x22);
    EXPECT_EQ(rig.sram[0x101], 0x33);
    EXPECT_EQ(rig.sram[0x200], 0x00);
    EXPECT_EQ(rig.m().card_registers().address_high, 0xA1);
}

TEST(SimSpp, ReadCyclePresentsNibblesOnStatusBits3To6)
{
    Rig rig(flash_cart());
    Pc pc(rig.m(), Link::spp);
    pc.set(0, 0xA5);
    pc.select(0);
    pc.control(0x00);
    EXPECT_EQ(pc.status(), 0xFE) << "no read cycle: the lines float high, and the card waits (nWait low)";
    pc.control(0x02);
    // The low nibble of 0xA5 comes first: 0x5 << 3 is 0x28, and with 0x06 the status is 0x2E. Bit
    // 7 is now clear because the card has raised nWait and the PC sees that line inverted.
    EXPECT_EQ(pc.status(), 0x06 | 0x5 << 3);
    pc.control(0x06);
    EXPECT_EQ(pc.status(), 0x06 | 0xA << 3);
    pc.control(0x02);
    EXPECT_EQ(pc.status(), 0x06 | 0x5 << 3) << "nInit picks the half while the strobe lasts";
    pc.control(0x00);
    EXPECT_EQ(pc.status(), 0xFE);
}

TEST(SimSpp, CyclesAreDecodedFromLineTransitions)
{
    Rig rig(flash_cart());
    Pc pc(rig.m(), Link::spp);

    // Address and data strobes with nInit high, the strobe and nWrite
    // released together.
    pc.data(0x01);
    pc.control(0x04);
    // 0x0D is the address strobe (0x08), nInit (0x04) and nWrite (0x01) in one step. Going back to
    // 0x04 ends the strobe and nWrite at once, and the card must still count the cycle as a write.
    pc.control(0x0D);
    pc.control(0x04);
    pc.data(0x77);
    pc.control(0x07);
    pc.control(0x04);
    EXPECT_EQ(rig.m().card_registers().index, 1);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x77);

    // The card takes the data lines at the strobe's end.
    pc.control(0x01);
    pc.data(0x11);
    pc.control(0x03);
    pc.data(0x27);
    pc.control(0x01);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x27);

    // Repeated control values, nWrite alone and an address strobe with
    // nWrite high change nothing.
    pc.data(0x02);
    // 0x02 waits on the data lines throughout, so a cycle wrongly taken as an address write would
    // change the index from 1 to 2.
    for (uint8_t c : std::initializer_list<uint8_t>{0x01, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00, 0x04, 0x00})
        pc.control(c);
    EXPECT_EQ(rig.m().card_registers().index, 1);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x27);

    // A read strobe begun with nInit high shows the high half first and
    // writes nothing.
    pc.control(0x04);
    pc.control(0x06);
    // The mask 0x78 keeps the four nibble bits. The register holds 0x27, so the halves are 0x2
    // with nInit high and 0x7 with it low.
    EXPECT_EQ(pc.status() & 0x78, 0x2 << 3);
    pc.control(0x02);
    EXPECT_EQ(pc.status() & 0x78, 0x7 << 3);
    pc.control(0x00);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x27);
}

// What an access of register 3 does in each mode.
struct ModeCase {
    uint8_t mode;
    bool mapper_write;  // a write reaches the mapper
    bool flash_write;   // a write reaches the flash chip
    bool cart_read;     // a read is a cartridge read
    // The low address byte goes up by one after an access of register 3, read or write.
    bool advances;
};
// The mode is widened to int because a uint8_t would be streamed as a character.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << "mode " << std::hex << int{c.mode}; }

class SimCardMode : public testing::TestWithParam<ModeCase> {};
// From 0x80 to 0x83, bit 0 turns on the advance and bit 1 sends writes to the flash chip instead
// of the mapper. 0x01, 0x84 and 0xFF show that these bits do nothing unless the whole value is one
// of those four.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCardMode,
    testing::Values(ModeCase{0x00, false, false, false, false}, ModeCase{0x80, true, false, true, false},
                    ModeCase{0x81, true, false, true, true}, ModeCase{0x82, false, true, true, false},
                    ModeCase{0x83, false, true, true, true}, ModeCase{0x84, false, false, false, false},
                    ModeCase{0x01, false, false, false, false}, ModeCase{0xFF, false, false, false, false}),
    [](const auto& param_info) { return "mode_" + test::name_of_bytes({param_info.param.mode}); });

TEST_P(SimCardMode, RegisterThreeAccess)
{
    const ModeCase& c = GetParam();
    Rig rig(flash_cart());
    fill_pattern(rig.rom);
    // Programming can only clear bits. The pattern's byte here is 0x70, and 0x0A written over it
    // would leave 0x00, so the byte starts erased.
    rig.rom[0x10] = 0xFF;
    Pc pc(rig.m(), Link::epp);

    // The Macronix page-program prefix, then one write at 0x0010: the
    // mapper would take 0x0A as its RAM enable, the chip as a byte to program.
    test::send(pc, test::flash_commands(sim::Flash::mx16, {0xAA, 0x55, 0xA0}));
    pc.set(2, c.mode);
    pc.address(0x0010);
    pc.set(3, 0x0A);
    EXPECT_EQ(rig.m().card_registers().address_low, c.advances ? 0x11 : 0x10);
    EXPECT_EQ(rig.m().sram_readable(), c.mapper_write);
    pc.cart_read(0x0000);  // ends the page load
    EXPECT_EQ(rig.rom[0x10], c.flash_write ? 0x0A : 0xFF);

    // Reads get a bench of their own, because the flash chip of the first has been sent a program
    // command and could answer with its status instead of ROM data.
    Rig fresh(flash_cart());
    fill_pattern(fresh.rom);
    Pc pc2(fresh.m(), Link::epp);
    pc2.set(2, c.mode);
    pc2.address(0x0123);
    pc2.select(3);
    // The pattern's byte at 0x123 is 0x02, so it can't be mistaken for the 0xFF of a mode that
    // doesn't read the cartridge.
    EXPECT_EQ(pc2.read(), c.cart_read ? fresh.rom[0x123] : 0xFF);
    EXPECT_EQ(fresh.m().card_registers().address_low, c.advances ? 0x24 : 0x23);
}

TEST(SimEpp, PortWithoutEppIgnoresCyclesAndTimesOut)
{
    sim::Config c = flash_cart();
    c.ports = {sim::Port{.base = 0x378, .spp = true, .epp = false}};
    Rig rig(c);
    // Both links share one port and one card, so what one leaves behind is visible to the other.
    Pc epp(rig.m(), Link::epp);
    Pc spp(rig.m(), Link::spp);
    EXPECT_EQ(epp.status() & 0x01, 0x00);
    epp.set(0, 0x5A);
    EXPECT_EQ(rig.m().card_registers().address_low, 0x00);
    EXPECT_EQ(rig.m().card_registers().index, 0);
    EXPECT_EQ(epp.read(), 0xFF);
    EXPECT_EQ(epp.status() & 0x01, 0x01);
    rig.m().out(0x379, 0x00);
    EXPECT_EQ(epp.status() & 0x01, 0x01) << "only a 1 in bit 0 clears the time-out";
    epp.clear_timeout();
    EXPECT_EQ(epp.status() & 0x01, 0x00);
    spp.set(0, 0x5A);
    EXPECT_EQ(spp.get(0), 0x5A) << "SPP cycles still work";
}

TEST(SimEpp, ReadCycleNeedsNWriteLeftToTheHardware)
{
    Rig rig(flash_cart());
    Pc epp(rig.m(), Link::epp);
    epp.set(1, 0x12);
    epp.select(1);
    // With nWrite held low by hand, a read of the data register (base + 4) and one of the address
    // register (base + 3) each give 0xFF and record one error.
    epp.control(0x01);
    EXPECT_EQ(rig.m().in(0x37C), 0xFF);
    EXPECT_EQ(rig.m().in(0x37B), 0xFF);
    ASSERT_EQ(rig.m().errors().size(), 2u);
    EXPECT_NE(rig.m().errors()[0].find("nWrite"), std::string::npos) << rig.m().errors()[0];
    epp.control(0x00);
    EXPECT_EQ(rig.m().in(0x37C), 0x12);
    EXPECT_EQ(rig.m().errors().size(), 2u);
}

TEST(SimSpp, PortWithoutSppNeverReachesTheCard)
{
    sim::Config c = flash_cart();
    c.ports = {sim::Port{.base = 0x278, .spp = false, .epp = true}};
    Rig rig(c);
    Pc spp(rig.m(), Link::spp, 0x278);
    Pc epp(rig.m(), Link::epp, 0x278);
    // Goes first so that the card holds a known 0x34, which the SPP write of 0x12 would replace if
    // it got through.
    epp.set(0, 0x34);
    spp.set(0, 0x12);
    spp.set(1, 0x56);
    EXPECT_EQ(rig.m().card_registers().address_low, 0x34);
    EXPECT_EQ(rig.m().card_registers().address_high, 0x00);
    EXPECT_EQ(spp.get(0), 0xFF) << "status floats";
    EXPECT_EQ(epp.get(0), 0x34);
}

TEST(SimPorts, OnlyThePortWithTheCardEchoes)
{
    sim::Config c = flash_cart();
    c.ports = {sim::Port{.base = 0x378}, sim::Port{.base = 0x278}};
    // Counts from one, so 2 puts the card on the port at 0x278, and 0 further down means no card.
    // port_word counts from zero instead.
    c.card_port = 2;
    Rig rig(c);
    EXPECT_EQ(rig.m().port_word(0), 0x378);
    EXPECT_EQ(rig.m().port_word(1), 0x278);
    EXPECT_EQ(rig.m().port_word(2), 0);
    for (Link link : {Link::spp, Link::epp}) {
        Pc empty(rig.m(), link, 0x378);
        Pc card(rig.m(), link, 0x278);
        // Both registers are written before either is read, so the last byte left on the lines
        // can't pass for a stored value of register 1.
        empty.set(1, 0x12);
        empty.set(0, 0x34);
        EXPECT_NE(empty.get(1), 0x12);
        EXPECT_NE(empty.get(0), 0x34);
        card.set(1, 0x12);
        card.set(0, 0x34);
        EXPECT_EQ(card.get(1), 0x12);
        EXPECT_EQ(card.get(0), 0x34);
    }
    EXPECT_EQ(rig.m().in(0x379) & 0x01, 0x01) << "the unanswered EPP cycles timed out";
    EXPECT_EQ(rig.m().in(0x279) & 0x01, 0x00);
    EXPECT_TRUE(rig.m().errors().empty());

    sim::Config none = flash_cart();
    none.card_port = 0;
    Rig no_card(none);
    Pc pc(no_card.m(), Link::spp);
    pc.set(0, 0x34);
    EXPECT_EQ(pc.get(0), 0xFF);
}

TEST(SimPorts, EppRegistersAt3bcAreMisuse)
{
    sim::Config c = flash_cart();
    c.ports = {sim::Port{.base = 0x3BC}};
    Rig rig(c);
    // 0x3BF and 0x3C0 are base + 3 and base + 4. The two writes and the read between them each add
    // an error, and none reaches the card.
    rig.m().out(0x3BF, 0x01);
    EXPECT_EQ(rig.m().in(0x3C0), 0xFF);
    rig.m().out(0x3C0, 0x42);
    ASSERT_EQ(rig.m().errors().size(), 3u);
    EXPECT_NE(rig.m().errors()[0].find("0x03bf"), std::string::npos) << rig.m().errors()[0];
    EXPECT_EQ(rig.m().card_registers().index, 0);
    EXPECT_EQ(rig.m().card_registers().address_low, 0x00);
    // SPP needs only the first three addresses of a port, so it works here and adds no error.
    Pc spp(rig.m(), Link::spp, 0x3BC);
    spp.set(0, 0x34);
    EXPECT_EQ(spp.get(0), 0x34);
    EXPECT_EQ(rig.m().errors().size(), 3u);
}

TEST(SimPorts, EveryAccessIsCountedAndStrayOnesAreMisuse)
{
    Rig rig(flash_cart());
    Pc pc(rig.m(), Link::spp);
    pc.set(0, 0x12);  // 7 writes
    pc.get(0);        // 4 + 4 writes, 2 reads
    rig.m().in(0x380);
    rig.m().out(0x377, 0);
    // 7 + 8 writes on the port and the stray one make 16, and 2 reads and the stray one make 3:
    // misuse is counted as well as reported.
    EXPECT_EQ(rig.m().counters().out, 16u);
    EXPECT_EQ(rig.m().counters().in, 3u);
    EXPECT_EQ(rig.m().errors().size(), 2u);
}

}  // namespace
