// The faults a bench can be set to, each seen through the port as a driver
// would see it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/benches.h"
#include "tests/support/flash_commands.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

// The faults travel in the configuration, so they are already in force when the rig is built from
// it.
sim::Config flash_config(sim::Flash flash, const sim::Faults& faults)
{
    sim::Config c = test::flash_cart(flash, 128 * test::kb);
    c.faults = faults;
    return c;
}

// Puts the unlock bytes 0xAA and 0x55 before a one-byte command. Longer sequences go to test::send
// directly, or take two calls, as the Macronix chip erase does with 0x80 and 0x10.
void send(Pc& pc, sim::Flash flash, uint8_t command)
{
    test::send(pc, test::flash_commands(flash, {0xAA, 0x55, command}));
}

// Programs `bytes` at a page start, waits out the busy time and reads the
// bytes back in array mode. Winbond pages need no erase; Macronix pages
// only clear bits, which the test data allows.
std::vector<uint8_t> program(Pc& pc, sim::Flash flash, uint32_t address, const std::vector<uint8_t>& bytes)
{
    send(pc, flash, 0xA0);
    // Banks are 16 KiB, so address 0x4100 selects bank 1.
    pc.cart_write(0x2000, static_cast<uint8_t>(address >> 14));
    // Register 2 holds 0x83 only while the data bytes stream through register 3; it goes back to
    // 0x80 before the reads that follow.
    pc.set(2, 0x83);
    pc.address(Pc::window(address));
    pc.select(3);
    for (uint8_t b : bytes) pc.write(b);
    pc.set(2, 0x80);
    for (int n = 0; n < 8; ++n) pc.cart_read(Pc::window(address));
    // The Macronix chip goes on giving its status after programming until 0xF0 returns it to the
    // array; without this the bytes below would be status, not data.
    if (flash == sim::Flash::mx16) send(pc, flash, 0xF0);
    std::vector<uint8_t> back;
    for (uint32_t n = 0; n < bytes.size(); ++n) back.push_back(pc.flash_read(address + n));
    return back;
}

// The length of `wrong` sets how often the page is programmed. An `attempts` of -1 makes the page
// fail every time.
struct BadPageCase {
    const char* name;
    sim::Flash flash;
    int32_t attempts;
    std::vector<bool> wrong;  // which of the attempts read back wrong
};
// Lets gtest print the case's name in place of the raw bytes of the struct.
void PrintTo(const BadPageCase& c, std::ostream* os) { *os << c.name; }

class SimBadPage : public testing::TestWithParam<BadPageCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, SimBadPage,
                         testing::Values(BadPageCase{"win_once", sim::Flash::win4, 1, {true, false, false}},
                                         BadPageCase{"win_twice", sim::Flash::win4, 2, {true, true, false}},
                                         BadPageCase{
                                             "win_always", sim::Flash::win4, -1, {true, true, true, true}},
                                         BadPageCase{"mx_once", sim::Flash::mx16, 1, {true, false, false}},
                                         BadPageCase{"mx_always", sim::Flash::mx16, -1, {true, true, true}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(SimBadPage, ProgramsWrongDataForItsFirstAttempts)
{
    const BadPageCase& c = GetParam();
    // The fault counts in the chip's own program pages, 256 bytes for Winbond and 128 for
    // Macronix, so 0x4100 is page 65 on one and 130 on the other.
    uint32_t unit = c.flash == sim::Flash::win4 ? 256 : 128;
    sim::Faults f;
    f.bad_page = 0x4100 / unit;
    f.bad_page_attempts = c.attempts;
    Rig rig(flash_config(c.flash, f));
    Pc pc(rig.m(), Link::epp);
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
    for (size_t attempt = 0; attempt < c.wrong.size(); ++attempt) {
        std::vector<uint8_t> back = program(pc, c.flash, 0x4100, data);
        EXPECT_EQ(back != data, c.wrong[attempt]) << "attempt " << attempt + 1;
        int flipped = 0;
        for (size_t n = 0; n < data.size(); ++n) flipped += __builtin_popcount(back[n] ^ data[n]);
        // A bad page differs from the data by a single bit over the four bytes, so only a full
        // comparison finds it.
        EXPECT_LE(flipped, 1);
    }
    // The next page starts at 0x4200 for Winbond and 0x4180 for Macronix. With attempts at -1 the
    // bad page is still failing here, so this shows that the fault keeps to its page.
    EXPECT_EQ(program(pc, c.flash, 0x4100 + unit, data), data) << "other units program right";
}

TEST(SimFaults, MacronixProgramAndEraseFailures)
{
    sim::Faults f;
    f.mx_program_fail = true;
    f.mx_erase_fail = true;
    // The array starts as 0x00, not the erased 0xFF, so that an erase that did take place would be
    // seen at the end.
    Rig rig(flash_config(sim::Flash::mx16, f), 0x00);
    Pc pc(rig.m(), Link::epp);
    send(pc, sim::Flash::mx16, 0xA0);
    pc.flash_write(0x200, 0x00);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(pc.flash_read(0x200), 0x00);
    // After four busy reads the status is 0x90: bit 7 says ready and bit 4 that the program
    // failed. The failed erase further down gives 0xA0, bit 7 with bit 5, after sixteen.
    EXPECT_EQ(pc.flash_read(0x200), 0x90);
    // The failed status is left with a reset before the erase sequence begins.
    send(pc, sim::Flash::mx16, 0xF0);
    send(pc, sim::Flash::mx16, 0x80);
    send(pc, sim::Flash::mx16, 0x10);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(pc.flash_read(0), 0x00);
    EXPECT_EQ(pc.flash_read(0), 0xA0);
    send(pc, sim::Flash::mx16, 0xF0);
    EXPECT_EQ(pc.flash_read(0x200), 0x00) << "a failed erase leaves the array";
}

TEST(SimFaults, BusyForever)
{
    sim::Faults f;
    f.busy_forever = true;
    Rig mx(flash_config(sim::Flash::mx16, f));
    Pc pc(mx.m(), Link::epp);
    send(pc, sim::Flash::mx16, 0x80);
    send(pc, sim::Flash::mx16, 0x10);
    pc.cart_read(0);
    // again() repeats the read at the address cart_read() set. ASSERT ends the test at the first
    // wrong value instead of reporting up to a thousand.
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(pc.again(), 0x00);
    send(pc, sim::Flash::mx16, 0xF0);
    EXPECT_EQ(pc.flash_read(0), 0x00) << "the reset is ignored while busy";

    Rig win(flash_config(sim::Flash::win4, f));
    Pc wpc(win.m(), Link::epp);
    send(wpc, sim::Flash::win4, 0xA0);
    wpc.flash_write(0x300, 0x12);
    uint8_t previous = wpc.cart_read(0x0300);
    for (int n = 0; n < 1000; ++n) {
        uint8_t now = wpc.again();
        // While busy the Winbond chip inverts bit 6 on each read, so two reads in a row must
        // differ there; equal bits would mean that programming had finished.
        ASSERT_EQ((now ^ previous) & 0x40, 0x40);
        previous = now;
    }
}

// A Winbond-like chip: 0xDA, then not 0x46; it does not answer the
// Macronix identification either.
TEST(SimFaults, DaWithout46)
{
    sim::Faults f;
    f.da_without_46 = true;
    Rig rig(flash_config(sim::Flash::win4, f), 0x00);
    Pc pc(rig.m(), Link::epp);
    // This six-byte sequence makes a Winbond chip show its maker at address 0 and its device at
    // address 1.
    test::send(pc, test::flash_commands(sim::Flash::win4, {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x60}));
    EXPECT_EQ(pc.flash_read(0), 0xDA);
    EXPECT_NE(pc.flash_read(1), 0x46);
    send(pc, sim::Flash::mx16, 0x90);
    EXPECT_NE(pc.flash_read(0), 0xC2);
    EXPECT_NE(pc.flash_read(2), 0xF1);
}

TEST(SimFaults, FlakyRomByteAlternates)
{
    for (sim::Flash flash : {sim::Flash::mx16, sim::Flash::none}) {
        sim::Faults f;
        // An offset into the ROM, not a bus address: 0x4005 is seen at 0x4005 with bank 1
        // selected, while bank 2 shows offset 0x8005 there.
        f.flaky_rom_byte = 0x4005;
        sim::Config c = flash_config(flash, f);
        // Without flash the cartridge needs a mapper named here, as the test still switches banks
        // through 0x2000.
        if (flash == sim::Flash::none) c.mapper = sim::Mapper::mbc5;
        Rig rig(c, 0x5A);
        Pc pc(rig.m(), Link::epp);
        pc.cart_write(0x2000, 1);
        std::vector<uint8_t> reads;
        for (int n = 0; n < 4; ++n) reads.push_back(pc.cart_read(0x4005));
        // The first read is right and every second one has bit 0 flipped, so nothing may read this
        // byte before the loop.
        EXPECT_EQ(reads, (std::vector<uint8_t>{0x5A, 0x5B, 0x5A, 0x5B}));
        for (int n = 0; n < 4; ++n) EXPECT_EQ(pc.cart_read(0x4006), 0x5A);
        pc.cart_write(0x2000, 2);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(pc.cart_read(0x4005), 0x5A) << "the fault is at a ROM offset";
    }
}

TEST(SimFaults, SramBankStuck)
{
    sim::Faults f;
    f.sram_bank_stuck = true;
    Rig rig(flash_config(sim::Flash::mx16, f));
    Pc pc(rig.m(), Link::epp);
    pc.cart_write(0x0000, 0x0A);
    for (uint8_t bank = 0; bank < 4; ++bank) {
        pc.cart_write(0x4000, bank);
        // Each bank gets its own value, 0x40 to 0x43. With the bank stuck at 0 all four land on
        // the same byte and the last, 0x43, remains; 0x2010 is where bank 1 would have put 0x41.
        pc.cart_write(0xA010, static_cast<uint8_t>(0x40 + bank));
        EXPECT_EQ(rig.m().sram_bank(), 0u);
    }
    EXPECT_EQ(rig.sram[0x0010], 0x43);
    EXPECT_EQ(rig.sram[0x2010], 0x00);
    pc.cart_write(0x4000, 1);
    EXPECT_EQ(pc.cart_read(0xA010), 0x43);
}

TEST(SimFaults, CardDiesAfterSoManyAccesses)
{
    sim::Faults f;
    f.card_dies_after = 40;
    Rig rig(flash_config(sim::Flash::mx16, f));
    // Both links drive the same card, so their accesses add up in one count.
    Pc spp(rig.m(), Link::spp);
    Pc epp(rig.m(), Link::epp);
    spp.set(0, 0x34);             // 7 accesses
    EXPECT_EQ(spp.get(0), 0x34);  // 10
    epp.set(1, 0x12);             // 2
    EXPECT_EQ(epp.get(1), 0x12);  // 2: 21 so far
    while (rig.m().counters().in + rig.m().counters().out < 40) rig.m().in(0x379);
    // The status reads above bring the count to exactly 40, whatever the calls before them used,
    // so this is the first access to a dead card.
    EXPECT_EQ(epp.get(1), 0xFF);
    EXPECT_EQ(spp.get(0), 0xFF);
    EXPECT_EQ(rig.m().in(0x379) & 0x01, 0x01) << "EPP cycles time out";
    spp.set(0, 0x00);
    // Looks into the card itself, not through the port, where a dead card reads 0xFF whatever it
    // holds.
    EXPECT_EQ(rig.m().card_registers().address_low, 0x34) << "the card takes nothing any more";
}

}  // namespace

namespace {

// The contact faults sit between the card and the cartridge: what the
// cartridge holds is unchanged, what crosses the contacts is not.
struct ContactRig {
    // The rig is made in the body because its configuration must carry the faults first. Pc refers
    // to the rig's machine, so it is created after the rig and, being declared after it, destroyed
    // before it.
    explicit ContactRig(const sim::Faults& faults)
    {
        sim::Config c = test::mask_cart(sim::Mapper::mbc5, 64 * test::kb, 8 * test::kb);
        c.faults = faults;
        rig = std::make_unique<Rig>(c);
        // Mixing both address bytes makes the banks differ as well as the bytes within a page:
        // offset 0x0001 holds 0x01, offset 0x4001 holds 0x41.
        for (size_t k = 0; k < rig->rom.size(); k++) rig->rom[k] = static_cast<uint8_t>(k ^ (k >> 8));
        pc = std::make_unique<Pc>(rig->m(), Link::epp);
    }
    std::unique_ptr<Rig> rig;
    std::unique_ptr<Pc> pc;
};

TEST(SimContacts, StuckDataLineHoldsItsLevelBothWays)
{
    sim::Faults f;
    // The code is the line number times two plus the level. ROM byte 0x0104 holds 0x05 and so
    // reads as 0x0D.
    f.stuck_data_line = 3 * 2 + 1;  // D3 at 1
    ContactRig r(f);
    for (const uint16_t a : std::vector<uint16_t>{0x0000, 0x0104, 0x0123, 0x3FF7})
        EXPECT_EQ(r.pc->cart_read(a), static_cast<uint8_t>(r.rig->rom[a] | 0x08)) << a;
    // The RAM enable 0x0A already has bit 3 set, so it crosses the stuck line unchanged.
    r.pc->cart_write(0x0000, 0x0A);
    r.pc->cart_write(0xA000, 0x00);
    EXPECT_EQ(r.rig->sram[0], 0x08) << "the RAM took the stuck line's level";
    // 0x02 to the bank register reaches it as 0x0A.
    r.pc->cart_write(0x2000, 0x02);
    EXPECT_EQ(r.pc->cart_read(0x4001),
              static_cast<uint8_t>(r.rig->rom[0xA * 0x4000 % r.rig->rom.size() + 1] | 8));
}

TEST(SimContacts, OpenAddressLineReadsHighAtTheCartridge)
{
    sim::Faults f;
    f.open_address_line = 4;
    ContactRig r(f);
    EXPECT_EQ(r.pc->cart_read(0x0100), r.rig->rom[0x0110]);
    EXPECT_EQ(r.pc->cart_read(0x0110), r.rig->rom[0x0110]);
    EXPECT_EQ(r.pc->cart_read(0x0105), r.rig->rom[0x0115]);
}

TEST(SimContacts, ShortedDataLinesReadAlike)
{
    sim::Faults f;
    // The code is one line times eight plus the other, here D2 and D5, which together are the mask
    // 0x24.
    f.shorted_data_lines = 2 * 8 + 5;
    ContactRig r(f);
    for (uint16_t a = 0x100; a < 0x140; a++) {
        const uint8_t held = r.rig->rom[a];
        // A low level wins on shorted lines: both read 1 only if both are held at 1. Offset 0x0105
        // holds 0x04 and reads 0x00; offset 0x0125 holds 0x24 and reads 0x24. The 64 addresses
        // cover all four combinations of the two bits.
        const uint8_t both = (held & 0x24) == 0x24 ? held : static_cast<uint8_t>(held & ~0x24);
        EXPECT_EQ(r.pc->cart_read(a), both) << a;
    }
}

TEST(SimContacts, WithoutACartridgeTheBusFloatsHigh)
{
    sim::Faults f;
    f.no_cartridge = true;
    ContactRig r(f);
    for (const uint16_t a : std::vector<uint16_t>{0x0000, 0x0104, 0x4000, 0x7FFF, 0xA000})
        EXPECT_EQ(r.pc->cart_read(a), 0xFF) << a;
    // A copy of the whole RAM is taken before the enable and the write, so a change at any address
    // would show, not just one at 0xA000.
    const std::vector<uint8_t> sram = r.rig->sram;
    r.pc->cart_write(0x0000, 0x0A);
    r.pc->cart_write(0xA000, 0x12);
    EXPECT_TRUE(r.rig->sram == sram) << "a write reached a cartridge that is not there";
}

}  // namespace
