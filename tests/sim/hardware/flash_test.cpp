// The two flash chips as the card reaches them through the flash
// cartridge's mapper: command decoding, identification, page programming,
// erase, busy time and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/benches.h"
#include "tests/support/flash_commands.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

using Cycles = test::FlashCycles;

// A Rig with one flash cartridge and a Pc that drives it over the EPP link. The base is built
// before pc, so m() already exists when pc is bound to it. fill is the value the ROM bytes start
// with; tests choose it so that erased, programmed and untouched bytes can be told apart.
struct FlashRig : Rig {
    explicit FlashRig(sim::Flash flash, uint8_t fill = 0x00, sim::Faults faults = {})
        : Rig(config(flash, faults), fill), pc(m(), Link::epp)
    {
    }
    static sim::Config config(sim::Flash flash, const sim::Faults& faults)
    {
        // Busy time is counted in reads, not in clock time. The loops below count on these two
        // numbers: four reads wait out a page program and sixteen an erase, so a change here must
        // be carried into them.
        sim::Config c = test::flash_cart(flash, 32 * test::kb);
        c.program_busy_reads = 4;
        c.erase_busy_reads = 16;
        c.faults = faults;
        return c;
    }
    void send(const Cycles& cycles) { test::send(pc, cycles); }
    // Loads bytes into the chip with flash write cycles in mode 0x83.
    void load(uint32_t flash_address, const std::vector<uint8_t>& bytes)
    {
        // Selects the 16 KB bank that holds the address: 0x12310 >> 14 is bank 4. The top of a 2
        // MB chip, 0x1FFFFF, gives 0x7F, so the cast loses nothing. The bank stays selected after
        // load returns, and some tests read on through the window without selecting it again.
        pc.cart_write(0x2000, static_cast<uint8_t>(flash_address >> 14));
        pc.set(2, 0x83);
        // The address is set once and the writes run on from it by the card's auto-increment, so
        // bytes must not cross a 256-byte boundary.
        pc.address(Pc::window(flash_address));
        pc.select(3);
        for (uint8_t b : bytes) pc.write(b);
        // Leaves the flash write mode, so that a later cart_write, such as the bank select of the
        // next load, is an ordinary cartridge write again.
        pc.set(2, 0x80);
    }
    Pc pc;
};

Cycles win(std::initializer_list<uint8_t> commands)
{
    return test::flash_commands(sim::Flash::win4, commands);
}
// The Macronix decodes words while the cycles carry byte addresses: word 0x5555 is byte 0xAAAA and
// word 0x2AAA is byte 0x5554.
Cycles mx(std::initializer_list<uint8_t> commands)
{
    return test::flash_commands(sim::Flash::mx16, commands);
}
// Constants at namespace scope are built in the order written, and sequence_cases copies two of
// these, so they must stay above that table.
const Cycles win_id_entry = win({0xAA, 0x55, 0x80, 0xAA, 0x55, 0x60});
const Cycles win_exit = win({0xAA, 0x55, 0xF0});
const Cycles win_prefix = win({0xAA, 0x55, 0xA0});
const Cycles win_erase = win({0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10});
const Cycles win_unprotect = win({0xAA, 0x55, 0x80, 0xAA, 0x55, 0x20});
const Cycles mx_id_entry = mx({0xAA, 0x55, 0x90});
const Cycles mx_reset = mx({0xAA, 0x55, 0xF0});
const Cycles mx_program = mx({0xAA, 0x55, 0xA0});
const Cycles mx_status = mx({0xAA, 0x55, 0x70});
const Cycles mx_erase = mx({0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10});
// The five unlock cycles go to the command addresses, but the closing 0x30 goes to an address
// inside the sector, which is how the chip learns what to erase.
Cycles mx_sector_erase(uint32_t address)
{
    Cycles cycles = mx({0xAA, 0x55, 0x80, 0xAA, 0x55});
    cycles.push_back({address, 0x30});
    return cycles;
}

struct SequenceCase {
    const char* name;
    sim::Flash flash;
    Cycles cycles;
    // Whether the chip must end in identification mode. The near misses say false; with either
    // value the ROM must stay as it was.
    bool identifies;
};
// GoogleTest finds this through the argument's type and prints the name in messages, not the bytes
// of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// The Winbond compares address bits 0-14: 0x1D555 & 0x7FFF is 0x5555, and 0x12AAA gives 0x2AAA.
// The Macronix first drops bit 0 to get the word: 0x1AAAA >> 1 is 0xD555, whose low 15 bits are
// 0x5555, and so 0xAAAB serves as well as 0xAAAA. In mx_restart_breaks the second 0xAA is a wrong
// second cycle and does not count as a new first one, so the 0x55 after it finds no sequence to
// continue.
const SequenceCase sequence_cases[] = {
    {"win_entry", sim::Flash::win4, win_id_entry, true},
    {"win_low_15_bits",
     sim::Flash::win4,
     {{0xD555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x1D555, 0xAA}, {0x12AAA, 0x55}, {0x7D555, 0x60}},
     true},
    {"win_bad_unlock_data",
     sim::Flash::win4,
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x54}, {0x5555, 0x60}},
     false},
    {"win_wrong_address",
     sim::Flash::win4,
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5556, 0x60}},
     false},
    {"win_out_of_order",
     sim::Flash::win4,
     {{0x2AAA, 0x55}, {0x5555, 0xAA}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x60}},
     false},
    {"win_ignores_macronix_addresses",
     sim::Flash::win4,
     {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x60}},
     false},
    {"mx_entry", sim::Flash::mx16, mx_id_entry, true},
    {"mx_low_15_bits_of_word", sim::Flash::mx16, {{0x1AAAA, 0xAA}, {0x15554, 0x55}, {0x1FAAAA, 0x90}}, true},
    {"mx_either_byte_of_the_word", sim::Flash::mx16, {{0xAAAB, 0xAA}, {0x5555, 0x55}, {0xAAAA, 0x90}}, true},
    {"mx_bad_unlock", sim::Flash::mx16, {{0xAAAA, 0xAA}, {0x5554, 0x56}, {0xAAAA, 0x90}}, false},
    {"mx_restart_breaks",
     sim::Flash::mx16,
     {{0xAAAA, 0xAA}, {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x90}},
     false},
    {"mx_ignores_winbond_addresses",
     sim::Flash::mx16,
     {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}},
     false},
};

class SimFlashSequence : public testing::TestWithParam<SequenceCase> {};
// GoogleTest wants these names unique and made of letters, digits and underscores, so the name of
// a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, SimFlashSequence, testing::ValuesIn(sequence_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(SimFlashSequence, EnterIdentificationOnlyWhenWellFormed)
{
    const SequenceCase& c = GetParam();
    FlashRig rig(c.flash, 0x11);
    rig.send(c.cycles);
    uint8_t manufacturer = c.flash == sim::Flash::win4 ? 0xDA : 0xC2;
    // 0x11 is neither chip's manufacturer code, so a chip still in array mode cannot pass for one
    // that identifies itself. Comparing to a bool lets one line check both outcomes.
    EXPECT_EQ(rig.pc.flash_read(0) == manufacturer, c.identifies);
    EXPECT_EQ(rig.m().chip_mode() == sim::ChipMode::id, c.identifies);
    EXPECT_TRUE(std::all_of(rig.rom.begin(), rig.rom.end(), [](uint8_t b) { return b == 0x11; }));
}

TEST(SimWinbond, IdentificationAndExit)
{
    FlashRig rig(sim::Flash::win4, 0x11);
    rig.send(win_id_entry);
    EXPECT_EQ(rig.pc.flash_read(0), 0xDA);
    EXPECT_EQ(rig.pc.flash_read(1), 0x46);
    rig.send(win_exit);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    EXPECT_EQ(rig.pc.flash_read(0), 0x11);
    EXPECT_EQ(rig.pc.flash_read(1), 0x11);
}

// Reads after a page load: the load ends, the chip is busy for
// program_busy_reads reads with bit 6 toggling and bit 7 the complement of
// the last byte written, and then shows the array.
TEST(SimWinbond, PageWriteErasesThePageAndProgramsTheLoadedBytes)
{
    FlashRig rig(sim::Flash::win4, 0x00);
    // A new chip starts protected, which is why the load below needs the prefix first.
    EXPECT_TRUE(rig.m().chip_protection());
    rig.send(win_prefix);
    rig.load(0x12310, {0x01, 0x02, 0x83});
    rig.pc.address(Pc::window(0x123FF));  // the page's last byte, bank 4 still selected
    rig.pc.select(3);
    // The first of the four busy reads. The last byte loaded, 0x83, has bit 7 set, so bit 7 must
    // read 0 here.
    uint8_t previous = rig.pc.read();
    EXPECT_EQ(previous & 0x80, 0x00);
    // Reads two to four. Only the change of bit 6 from one read to the next is checked, not the
    // value it starts with.
    for (int n = 1; n < 4; ++n) {
        uint8_t now = rig.pc.again();
        EXPECT_EQ((now ^ previous) & 0x40, 0x40) << "read " << n;
        previous = now;
    }
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    // The fifth read. 0x123FF was not loaded, so it holds the 0xFF of the page erase in place of
    // the fill 0x00.
    EXPECT_EQ(rig.pc.again(), 0xFF);
    for (uint32_t a = 0x12300; a < 0x12400; ++a) {
        uint8_t expected = a == 0x12310 ? 0x01 : a == 0x12311 ? 0x02 : a == 0x12312 ? 0x83 : 0xFF;
        ASSERT_EQ(rig.rom[a], expected) << std::hex << a;
    }
    // The bytes just outside 0x12300-0x123FF keep the fill, so the erase stayed within one page.
    EXPECT_EQ(rig.rom[0x122FF], 0x00);
    EXPECT_EQ(rig.rom[0x12400], 0x00);
}

TEST(SimWinbond, ProtectedWritesWithoutPrefixAreIgnored)
{
    FlashRig rig(sim::Flash::win4, 0x00);
    rig.load(0x400, {0x12, 0x34});
    rig.pc.flash_write(0x7000, 0x56);
    // Had the load been taken, this would be a busy read with bit 7 set, since the bytes written
    // have it clear.
    EXPECT_EQ(rig.pc.flash_read(0x400), 0x00);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    EXPECT_TRUE(std::all_of(rig.rom.begin(), rig.rom.end(), [](uint8_t b) { return b == 0; }));

    // One prefix covers one page load only.
    rig.send(win_prefix);
    rig.load(0x400, {0x12});
    // Waits out the four busy reads, so that the next load is refused for want of a prefix and not
    // because the chip is busy.
    for (int n = 0; n < 4; ++n) rig.pc.flash_read(0x400);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    rig.load(0x500, {0x34});
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    EXPECT_EQ(rig.pc.flash_read(0x500), 0x00);
    EXPECT_EQ(rig.rom[0x400], 0x12);
    EXPECT_EQ(rig.rom[0x4FF], 0xFF);
}

TEST(SimWinbond, ProtectionOffLetsPlainWritesLoadAPage)
{
    FlashRig rig(sim::Flash::win4, 0x00);
    rig.send(win_unprotect);
    EXPECT_FALSE(rig.m().chip_protection());
    rig.load(0x4210, {0x77});
    // Busy reads count at any address, so reading 0 finishes the program of page 0x4200 too.
    for (int n = 0; n < 4; ++n) rig.pc.flash_read(0);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    EXPECT_EQ(rig.rom[0x4210], 0x77);
    EXPECT_EQ(rig.rom[0x4211], 0xFF);
    // The page begins before the first byte loaded, and that part is erased as well.
    EXPECT_EQ(rig.rom[0x4200], 0xFF);
    rig.send(win_prefix);
    EXPECT_TRUE(rig.m().chip_protection()) << "the prefix turns protection back on";
}

TEST(SimWinbond, ChipEraseTogglesThenReadsErased)
{
    FlashRig rig(sim::Flash::win4, 0x00);
    rig.send(win_erase);
    // The first of the sixteen busy reads. The erase has no load to end: it starts with its last
    // command cycle.
    uint8_t previous = rig.pc.cart_read(0x5555);
    for (int n = 1; n < 16; ++n) {
        uint8_t now = rig.pc.again();
        ASSERT_EQ((now ^ previous) & 0x40, 0x40) << "read " << n;
        previous = now;
    }
    rig.send(win_prefix);  // done: the chip takes commands again
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::loading);
    // The prefix opened a load that has received no bytes, so the array still shows just what the
    // erase left.
    EXPECT_TRUE(std::all_of(rig.rom.begin(), rig.rom.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(SimWinbond, WritesWhileBusyAreIgnored)
{
    FlashRig rig(sim::Flash::win4, 0x00);
    rig.send(win_erase);
    rig.send(win_id_entry);
    rig.pc.cart_read(0x0000);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::busy);
    // With the read above these make sixteen. The mode is then array and not id, so the sequence
    // sent during the erase was dropped, not kept for later.
    for (int n = 0; n < 15; ++n) rig.pc.again();
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);
    EXPECT_EQ(rig.pc.flash_read(0), 0xFF);
}

TEST(SimMacronix, IdentificationCodesAndReset)
{
    FlashRig rig(sim::Flash::mx16, 0x11);
    rig.send(mx_id_entry);
    // Byte addresses, two to a word: the manufacturer code is in word 0 and the device code 0xF1
    // in word 1, hence at byte 2.
    const std::pair<uint32_t, uint8_t> codes[] = {{0, 0xC2}, {1, 0x00}, {2, 0xF1},
                                                  {3, 0x00}, {4, 0x00}, {5, 0x00}};
    for (auto [address, code] : codes) EXPECT_EQ(rig.pc.flash_read(address), code) << address;
    rig.send(mx_reset);
    EXPECT_EQ(rig.pc.flash_read(0), 0x11);
    EXPECT_EQ(rig.pc.flash_read(2), 0x11);
}

// After a program command reads return the status register until a reset.
TEST(SimMacronix, PageProgramClearsBitsAndReportsStatus)
{
    FlashRig rig(sim::Flash::mx16, 0xF0);
    // A second starting value, so that the two programmed bytes test different bits against the
    // same data.
    rig.rom[0x48081] = 0x0F;
    rig.send(mx_program);
    rig.load(0x48080, {0x3C, 0x3C});
    // The first busy read, which also ends the load; its value is not checked. The bank chosen by
    // load, 0x48080 >> 14 = 0x12, is still selected.
    rig.pc.cart_read(Pc::window(0x48080));
    for (int n = 1; n < 4; ++n) EXPECT_EQ(rig.pc.again(), 0x00) << "busy read " << n;
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::status);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(rig.pc.again(), 0x80);
    EXPECT_EQ(rig.pc.flash_read(0x12345), 0x80) << "status at any address";
    rig.send(mx_reset);
    // Programming can only turn 1s into 0s: 0xF0 & 0x3C is 0x30, and 0x0F & 0x3C is 0x0C for the
    // next byte.
    EXPECT_EQ(rig.pc.flash_read(0x48080), 0x30);
    EXPECT_EQ(rig.pc.flash_read(0x48081), 0x0C);
    // This byte is in the programmed page and keeps its value, since the chip does not erase the
    // page first as the Winbond does. 0x4807F is in the page before.
    EXPECT_EQ(rig.rom[0x48082], 0xF0);
    EXPECT_EQ(rig.rom[0x4807F], 0xF0);
}

TEST(SimMacronix, StatusCommand)
{
    FlashRig rig(sim::Flash::mx16, 0x11);
    rig.send(mx_status);
    EXPECT_EQ(rig.pc.flash_read(0), 0x80);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::status);
    rig.send(mx_reset);
    EXPECT_EQ(rig.pc.flash_read(0), 0x11);
}

TEST(SimMacronix, ChipAndSectorErase)
{
    FlashRig rig(sim::Flash::mx16, 0x00);
    rig.send(mx_sector_erase(0x25000));
    rig.pc.cart_read(0x0000);
    // Reads two to sixteen. The one after them is the first to show the ready status, 0x80.
    for (int n = 1; n < 16; ++n) ASSERT_EQ(rig.pc.again(), 0x00) << "busy read " << n;
    EXPECT_EQ(rig.pc.again(), 0x80);
    rig.send(mx_reset);
    // 0x25000 lies in the 128 KB sector 0x20000-0x3FFFF. The bytes next to it on either side must
    // survive, while its first and last must be erased.
    for (uint32_t a : {0x1FFFFu, 0x40000u}) EXPECT_EQ(rig.rom[a], 0x00) << std::hex << a;
    for (uint32_t a : {0x20000u, 0x25000u, 0x3FFFFu}) EXPECT_EQ(rig.rom[a], 0xFF) << std::hex << a;

    Cycles misplaced = mx_erase;
    misplaced.back().first = 0x1000;
    rig.send(misplaced);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array) << "chip erase needs 0x10 at word 0x5555";
    EXPECT_EQ(rig.rom[0x1000], 0x00);

    rig.send(mx_erase);
    // The chip erase takes the same sixteen reads, and the status appears on the seventeenth.
    for (int n = 0; n < 16; ++n) rig.pc.flash_read(0);
    EXPECT_EQ(rig.pc.flash_read(0), 0x80);
    EXPECT_TRUE(std::all_of(rig.rom.begin(), rig.rom.end(), [](uint8_t b) { return b == 0xFF; }));
}

// All bytes of one page load lie in the page of the first byte. A load that
// runs on into the next page is misuse: each byte beyond the page is logged
// and left out, the page's own bytes are programmed, and the next load,
// of the page the strays were meant for, is a load of its own. The bytes go
// by address, one flash write cycle each: the card's auto-increment wraps
// within 256 bytes and so never leaves a Winbond page by itself.
struct PageCrossCase {
    const char* name;
    sim::Flash flash;
    uint8_t fill;  // 0x00 for the Winbond shows the page erase; the Macronix only clears bits
    // A reference, which stays a reference when ValuesIn copies the case, so it must name a
    // sequence that lives as long as the tests.
    const Cycles& start;
    uint32_t page_size;
    uint32_t first;
    // Bytes sent in rising order from first. The run must pass the end of its page: the test
    // subtracts unsigned numbers to count the strays and then looks at the first error.
    uint32_t count;
    // The whole text of the first log entry, compared exactly.
    const char* first_error;
};
void PrintTo(const PageCrossCase& c, std::ostream* os) { *os << c.name; }

// Each case leaves two strays: 0x300FE plus 4 ends at 0x30101, two bytes past the page, and 258 or
// 130 bytes are a full page and two more. The following page still lies inside the chip, as the
// test goes on to load it.
const PageCrossCase page_cross_cases[] = {
    {"win_tail", sim::Flash::win4, 0x00, win_prefix, 256, 0x300FE, 4,
     "W29C040: page load of page 0x300 (0x30000-0x300ff): byte at 0x30100 is in another page, ignored"},
    {"win_page_and_two", sim::Flash::win4, 0x00, win_prefix, 256, 0x7FE00, 258,
     "W29C040: page load of page 0x7fe (0x7fe00-0x7feff): byte at 0x7ff00 is in another page, ignored"},
    {"mx_tail", sim::Flash::mx16, 0xFF, mx_program, 128, 0x4807E, 4,
     "MX29F1610: page load of page 0x0900 (0x048000-0x04807f): byte at 0x048080 is in another page, ignored"},
    {"mx_page_and_two", sim::Flash::mx16, 0xFF, mx_program, 128, 0x1FFE80, 130,
     "MX29F1610: page load of page 0x3ffd (0x1ffe80-0x1ffeff): byte at 0x1fff00 is in another page, ignored"},
};

class SimFlashPageCross : public testing::TestWithParam<PageCrossCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, SimFlashPageCross, testing::ValuesIn(page_cross_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(SimFlashPageCross, BytesBeyondThePageAreLoggedAndLeftOut)
{
    const PageCrossCase& c = GetParam();
    FlashRig rig(c.flash, c.fill);
    std::vector<uint8_t> bytes(c.count);
    Cycles cycles = c.start;
    for (uint32_t n = 0; n < c.count; ++n) {
        // The cast wraps after 192 bytes, 0x40 + 192 giving 0x00. That does no harm, as the check
        // compares with the same stored bytes.
        bytes[n] = static_cast<uint8_t>(0x40 + n);
        cycles.push_back({c.first + n, bytes[n]});
    }
    // Integer division rounds down to the page start: 0x300FE / 256 * 256 is 0x30000. So next is
    // 0x30100 and strays is 0x30102 - 0x30100 = 2.
    const uint32_t base = c.first / c.page_size * c.page_size;
    const uint32_t next = base + c.page_size;
    const uint32_t strays = c.first + c.count - next;

    rig.send(cycles);
    for (int n = 0; n < 5; ++n) rig.pc.flash_read(0);  // ends the load and waits out the busy reads

    // An assertion that stops the test, because the lines below index the log by stray number.
    ASSERT_EQ(rig.m().errors().size(), strays);
    EXPECT_EQ(rig.m().errors()[0], c.first_error);
    for (uint32_t n = 0; n < strays; ++n) {
        char stray[16];
        // The log writes five hex digits for the Winbond and six for the Macronix, so the text
        // searched for must be padded alike.
        std::snprintf(stray, sizeof stray, c.flash == sim::Flash::win4 ? "0x%05x" : "0x%06x", next + n);
        EXPECT_NE(rig.m().errors()[n].find(std::string("byte at ") + stray), std::string::npos)
            << rig.m().errors()[n];
    }
    for (uint32_t a = base; a < next; ++a) {
        // Bytes before first read 0xFF on both chips: erased on the Winbond, and never anything
        // else on the Macronix, whose fill is 0xFF.
        uint8_t expected = a >= c.first ? bytes[a - c.first] : uint8_t{0xFF};
        ASSERT_EQ(rig.rom[a], expected) << std::hex << a;
    }
    // With fill 0x00 this shows that the Winbond did not erase the next page, and with 0xFF that
    // the Macronix programmed nothing there.
    for (uint32_t a = next; a < next + c.page_size; ++a) ASSERT_EQ(rig.rom[a], c.fill) << std::hex << a;

    // No reset comes before this, so the Macronix has to take the new program command while it is
    // showing its status.
    rig.send(c.start);
    rig.load(next, {0x5A});
    for (int n = 0; n < 5; ++n) rig.pc.flash_read(0);
    EXPECT_EQ(rig.m().errors().size(), strays) << "a load within one page is no misuse";
    EXPECT_EQ(rig.rom[next], 0x5A);
    EXPECT_EQ(rig.rom[next + 1], 0xFF);
}

TEST(SimNoFlash, CyclesDoNothingAndIdentificationReadsRom)
{
    FlashRig rig(sim::Flash::none, 0x11);
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::absent);
    rig.send(mx_id_entry);
    rig.send(win_id_entry);
    EXPECT_EQ(rig.pc.flash_read(0), 0x11);
    EXPECT_EQ(rig.pc.flash_read(1), 0x11);
    rig.pc.cart_write(0x2000, 3);
    // If this cycle reached the mapper it would select bank 7 in place of the 3 set just before.
    rig.pc.flash_cycle(0x2000, 7);
    EXPECT_EQ(rig.m().upper_rom_bank(), 3u) << "a flash write cycle does not reach the mapper";
    EXPECT_TRUE(std::all_of(rig.rom.begin(), rig.rom.end(), [](uint8_t b) { return b == 0x11; }));
}

}  // namespace
