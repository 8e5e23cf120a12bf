// The volatile state that the powered card and cartridge keep between two
// runs: what save_state writes, load_state restores, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/benches.h"
#include "tests/support/flash_commands.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

sim::Config winbond_cart() { return test::flash_cart(sim::Flash::win4); }

// Callers list only the data bytes of the cycles; flash_commands gets the chip along with them, so
// one helper serves both chips in this suite.
void winbond(Pc& pc, std::initializer_list<uint8_t> commands)
{
    test::send(pc, test::flash_commands(sim::Flash::win4, commands));
}

// A second machine on the same storage, as the next run sees the card.
std::unique_ptr<sim::Machine> next_run(Rig& rig, const std::string& state)
{
    // The new machine works on the rig's own rom and sram, not on copies: a later test reads the
    // result of its programming in rig.rom. The rig must therefore outlive the machine that is
    // returned.
    auto m = std::make_unique<sim::Machine>(rig.config, rig.rom, rig.sram);
    // An ASSERT can't be used in a function that returns a value, so after a refused load the
    // caller still gets a machine, and its own checks fail as well.
    EXPECT_TRUE(m->load_state(state));
    return m;
}

// Sets each part of the state through the port, saves it, and compares a second machine both value
// by value and as a whole text. It then reads on through the second machine, which shows that the
// restored values are in use and not merely stored.
TEST(SimState, RoundTripKeepsCardPortMapperAndChip)
{
    Rig rig(winbond_cart(), 0x00);
    Pc pc(rig.m(), Link::spp);
    winbond(pc, {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x20});  // protection off
    winbond(pc, {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x60});  // identification
    // 0x0A at 0x0000 opens the SRAM, 0x4000 picks its bank and 0x2000 the upper ROM bank. The
    // three values differ, so registers restored in the wrong place would show.
    pc.cart_write(0x0000, 0x0A);
    pc.cart_write(0x4000, 2);
    pc.cart_write(0x2000, 5);
    pc.set(2, 0x81);
    pc.address(0x1234);
    pc.select(3);
    // This goes on the data latch alone: the checks below still expect index 3 and address 0x1234,
    // so the byte must not reach a card register.
    pc.data(0x99);
    std::string state = rig.m().save_state();

    auto m = next_run(rig, state);
    sim::CardRegisters r = m->card_registers();
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.address_low, 0x34);
    EXPECT_EQ(r.address_high, 0x12);
    EXPECT_EQ(r.mode, 0x81);
    EXPECT_EQ(m->control_latch(0), 0x01);
    EXPECT_EQ(m->upper_rom_bank(), 5u);
    EXPECT_EQ(m->sram_bank(), 2u);
    EXPECT_TRUE(m->sram_readable());
    EXPECT_EQ(m->chip_mode(), sim::ChipMode::id);
    EXPECT_FALSE(m->chip_protection());
    // Saving again must give the same text, which also covers the keys that have no accessor
    // checked here.
    EXPECT_EQ(m->save_state(), state);
    EXPECT_EQ(m->in(0x378), 0x99) << "the data latch";

    // The restored machine carries on where the first one stopped: the
    // address auto-increments from 0x1234 in the identification mode.
    Pc next(*m, Link::spp);
    // Register 1 is the high byte of the address: 0x1234 becomes 0x0034, while the low byte 0x34
    // is still the one that was restored.
    next.set(1, 0x00);
    next.select(3);
    EXPECT_EQ(next.read(), 0xDA) << "0x0034: an even address shows the manufacturer";
    EXPECT_EQ(next.read(), 0x46);
    // Two reads have moved the low byte from 0x34 by way of 0x35 to 0x36.
    EXPECT_EQ(m->card_registers().address_low, 0x36);
}

TEST(SimState, TimePassesBetweenRuns)
{
    // A page load in progress is programmed, a busy chip has finished.
    Rig rig(winbond_cart(), 0x00);
    Pc pc(rig.m(), Link::epp);
    winbond(pc, {0xAA, 0x55, 0xA0});
    // One byte of a page is loaded and the load stays open, so the chip has not yet touched the
    // array.
    pc.flash_write(0x4321, 0x42);
    // 0x4300 lies in the same 256-byte page as 0x4321. It still holds the rig's fill of 0x00,
    // which proves that nothing was erased before the save.
    EXPECT_EQ(rig.rom[0x4300], 0x00);
    auto m = next_run(rig, rig.m().save_state());
    EXPECT_EQ(m->chip_mode(), sim::ChipMode::array);
    EXPECT_EQ(rig.rom[0x4321], 0x42);
    // Programming erases the whole page first, so a byte that was never loaded ends as 0xFF and
    // not as its old 0x00.
    EXPECT_EQ(rig.rom[0x4300], 0xFF);

    sim::Config mx;
    Rig mrig(mx, 0x00);
    Pc mpc(mrig.m(), Link::epp);
    // These six cycles are the chip erase, which leaves the chip busy when the state is saved.
    test::send(mpc, test::flash_commands(sim::Flash::mx16, {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10}));
    EXPECT_EQ(mpc.cart_read(0), 0x00);
    auto m2 = next_run(mrig, mrig.m().save_state());
    EXPECT_EQ(m2->chip_mode(), sim::ChipMode::status) << "done, and still showing status until a reset";
    Pc next(*m2, Link::epp);
    // Bit 7 is the ready bit: 0x00 while busy, 0x80 when done. An erased array would read 0xFF, so
    // 0x80 also shows that the chip is still in status mode.
    EXPECT_EQ(next.cart_read(0), 0x80);
}

// "00010203...": n bytes counting up, as a state text writes bytes.
std::string counting_bytes(size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t b = 0; b < n; ++b) {
        // The high digit comes first: b = 0x1f gives "1f". The masks keep eight bits, so the count
        // would start again at 00 after 256 bytes.
        text += digits[(b >> 4) & 0x0F];
        text += digits[b & 0x0F];
    }
    return text;
}

std::string some_bits(size_t n)
{
    std::string text;
    // One character per byte of the page, "100100...", so flags shifted by one place would not
    // compare equal.
    for (size_t b = 0; b < n; ++b) text += b % 3 == 0 ? '1' : '0';
    return text;
}

// The lines every state text starts with: one port, the card, the mapper.
std::string card_and_mapper_lines(unsigned flash)
{
    // The order of the lines matters, because the tests compare this text with what save_state
    // writes. The flash number is written in decimal after "0x", which is right only for numbers
    // below 10; the callers pass 1 and 2.
    return "sim.format 0x1\n"
           "sim.ports 0x1\n"
           "port0.data 0x5a\n"
           "port0.control 0x4\n"
           "port0.timeout 0x1\n"
           "card.index 0x3\n"
           "card.address_low 0x34\n"
           "card.address_high 0x92\n"
           "card.mode 0x81\n"
           "card.control 0x0\n"
           "card.address_write 0x1\n"
           "card.data_write 0x0\n"
           "card.presented 0x77\n"
           "cartridge.mapper 0x0\n"
           "cartridge.flash 0x" +
           std::to_string(flash) +
           "\n"
           "mapper.ram_enabled 0x1\n"
           "mapper.rom_bank 0x1f\n"
           "mapper.bank2 0x0\n"
           "mapper.ram_bank 0x2\n"
           "mapper.mode 0x0\n"
           "mapper.registers " +
           counting_bytes(0x80) +
           "\n"
           "fault.flaky_read_odd 0x1\n";
}

// A bench keeps its state file from version to version: the text a bench
// holds now, with every key of the card, the port, the mapper and the chip
// set, loads and is written back byte for byte.
TEST(SimState, ReadsAndRewritesTheTextBenchesHoldByteForByte)
{
    // The loading and busy flags are 0x0 on purpose: a load or a busy time does not survive from
    // one run to the next, so such a text would not come back unchanged. The other values are
    // mostly not zero, so that a dropped key shows.
    const std::string winbond_text = card_and_mapper_lines(1) +
                                     "winbond.step 0x3\n"
                                     "winbond.protection 0x0\n"
                                     "winbond.armed 0x0\n"
                                     "winbond.id 0x1\n"
                                     "winbond.loading 0x0\n"
                                     "winbond.page 0x123\n"
                                     "winbond.buffer " +
                                     counting_bytes(256) +
                                     "\n"
                                     "winbond.loaded " +
                                     some_bits(256) +
                                     "\n"
                                     "winbond.busy 0x0\n"
                                     "winbond.busy_reads_left 0x2\n"
                                     "winbond.toggle 0x1\n"
                                     "winbond.last_written 0x5a\n"
                                     "fault.bad_page_attempts_made 0x2\n";
    Rig rig(winbond_cart(), 0x00);
    ASSERT_TRUE(rig.m().load_state(winbond_text));
    // Compared before any port access, since reads and writes can change the state that is being
    // checked.
    EXPECT_EQ(rig.m().save_state(), winbond_text);
    sim::CardRegisters r = rig.m().card_registers();
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.address_low, 0x34);
    EXPECT_EQ(r.address_high, 0x92);
    EXPECT_EQ(r.mode, 0x81);
    EXPECT_EQ(rig.m().control_latch(0), 0x04);
    EXPECT_EQ(rig.m().upper_rom_bank(), 0x1Fu);
    EXPECT_EQ(rig.m().sram_bank(), 2u);
    EXPECT_TRUE(rig.m().sram_writable());
    EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::id);
    EXPECT_FALSE(rig.m().chip_protection());
    EXPECT_EQ(rig.m().in(0x378), 0x5A) << "the data latch";
    EXPECT_EQ(rig.m().in(0x379) & 0x01, 0x01) << "the EPP time-out flag";

    // The buffer and its flags have 128 entries here against 256 for the other chip, as the length
    // follows the page size.
    const std::string macronix_text = card_and_mapper_lines(2) +
                                      "macronix.step 0x1\n"
                                      "macronix.reads 0x2\n"
                                      "macronix.armed 0x0\n"
                                      "macronix.loading 0x0\n"
                                      "macronix.page 0x3fff\n"
                                      "macronix.buffer " +
                                      counting_bytes(128) +
                                      "\n"
                                      "macronix.loaded " +
                                      some_bits(128) +
                                      "\n"
                                      "macronix.busy 0x0\n"
                                      "macronix.busy_reads_left 0x0\n"
                                      "macronix.status 0x90\n"
                                      "fault.bad_page_attempts_made 0x0\n";
    Rig mrig(sim::Config{}, 0x00);
    ASSERT_TRUE(mrig.m().load_state(macronix_text));
    EXPECT_EQ(mrig.m().save_state(), macronix_text);
    EXPECT_EQ(mrig.m().chip_mode(), sim::ChipMode::status);
    Pc pc(mrig.m(), Link::epp);
    // 0x90 is 0x80, ready, together with 0x10, the failure bit.
    EXPECT_EQ(pc.cart_read(0x0000), 0x90) << "the status register, with its program-failure bit";
}

TEST(SimState, LoadRefusesTextItDoesNotUnderstand)
{
    Rig rig(winbond_cart(), 0x00);
    Pc pc(rig.m(), Link::epp);
    pc.cart_write(0x2000, 7);
    const std::string good = rig.m().save_state();

    // Puts another line in the place of the key's line and keeps the newline. The space after the
    // key stops a match on a longer key. The key must occur in the text: with no match,
    // string::replace would throw.
    auto replace = [&](const std::string& key, const std::string& line) {
        std::string text = good;
        size_t at = text.find(key + " ");
        size_t end = text.find('\n', at);
        return text.replace(at, end - at, line);
    };
    sim::Config mx_config;
    mx_config.sram_size = 32 * test::kb;
    // The machine works on these vectors, so they are declared before it and destroyed after it.
    std::vector<uint8_t> mx_rom(mx_config.rom_size), mx_sram(mx_config.sram_size);
    sim::Machine mx(mx_config, mx_rom, mx_sram);

    // Apart from the empty, the nonsense and the other cartridge's text, each entry is the good
    // text with one thing wrong. 0x100 is one more than a byte holds, 128 lacks the 0x prefix, and
    // "00" is one byte where the buffer needs 256.
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"nonsense", "hello world\n"},
        {"missing key", replace("card.mode", "")},
        {"unknown key", good + "card.colour 0x1\n"},
        {"repeated key", good + "card.mode 0x80\n"},
        {"out of range", replace("card.mode", "card.mode 0x100")},
        {"not hex", replace("card.mode", "card.mode 128")},
        {"bad bytes", replace("winbond.buffer", "winbond.buffer 00")},
        {"other format", replace("sim.format", "sim.format 0x2")},
        {"other cartridge", mx.save_state()},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        pc.cart_write(0x2000, 7);
        EXPECT_FALSE(rig.m().load_state(text));
        EXPECT_EQ(rig.m().save_state(), good) << "a refused text changes nothing";
    }

    // The cartridge is the same as the rig's, so the second port is what makes this machine refuse
    // the text.
    sim::Config two = winbond_cart();
    two.ports = {sim::Port{.base = 0x378}, sim::Port{.base = 0x278}};
    std::vector<uint8_t> rom(two.rom_size), sram(two.sram_size);
    sim::Machine other(two, rom, sram);
    EXPECT_FALSE(other.load_state(good)) << "a different port table";
}

}  // namespace
