// The MBC7 cartridge: its two enables, its registers, and the 93LC56
// EEPROM driven through the lines at 0xA080, bit by bit as a game drives
// it: READ, EWEN, WRITE with its busy poll, ERASE, and writes refused
// while not enabled.
#include "sim/hardware/eeprom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::kb;
using test::Link;
using test::Pc;
using test::Rig;

// Chip select is bit 7 of the byte at 0xA080, the clock bit 6 and data in bit 1; data out comes
// back in bit 0 of the same address.
constexpr uint8_t cs = 0x80, clk = 0x40, di = 0x02;

struct Mbc7Rig : Rig {
    Mbc7Rig() : Rig(test::mask_cart(sim::Mapper::mbc7, 1024 * kb, 256), 0x00), pc(m(), Link::epp)
    {
        // 7 is odd, so the 256 bytes are all different and a read from a wrong address shows: word
        // 0 is 0x01, 0x08 and reads as 0x0108.
        for (size_t n = 0; n < 256; ++n) sram[n] = static_cast<uint8_t>(n * 7 + 1);
        // Both enables must be on before the lines at 0xA080 answer, so they are set here for
        // every test.
        pc.cart_write(0x0000, 0x0A);
        pc.cart_write(0x4000, 0x40);
    }
    void lines(uint8_t v) { pc.cart_write(0xA080, v); }
    bool data_out() { return (pc.cart_read(0xA080) & 0x01) != 0; }
    // Two writes clock one bit in: data is set with the clock low, then held while the clock
    // rises. The clock stays high afterwards, and the low half of the next bit gives the chip a
    // new edge.
    void bit(bool b)
    {
        const uint8_t d = b ? di : 0;
        lines(static_cast<uint8_t>(cs | d));
        lines(static_cast<uint8_t>(cs | clk | d));
    }
    void send(uint32_t bits, int count)
    {
        for (int n = count - 1; n >= 0; --n) bit(((bits >> n) & 1u) != 0);
    }
    // Select drops first, so whatever command came before is over and the start bit is the first
    // bit of a new one.
    void begin()
    {
        lines(0);
        lines(cs);
        send(1, 1);  // start bit
    }
    void end() { lines(0); }
    uint16_t read_word(uint8_t address)
    {
        begin();
        // Two opcode bits and eight address bits, high bit first: word 0x10 is sent as 0x210. The
        // dummy 0 is out after the last of them, so the loop below clocks before it samples.
        send(0x2u << 8 | address, 10);
        EXPECT_FALSE(data_out()) << "the dummy 0 before the data";
        uint16_t value = 0;
        for (int n = 0; n < 16; ++n) {
            bit(false);
            value = static_cast<uint16_t>(value << 1 | (data_out() ? 1 : 0));
        }
        end();
        return value;
    }
    // Returns the polls until data out read 1.
    int write_word(uint8_t address, uint16_t value)
    {
        begin();
        send(0x1u << 8 | address, 10);
        send(value, 16);
        // Select falls after the sixteenth data bit and rises again before the polling, as data
        // out shows busy or ready only while the chip is selected. The limit of 100 polls keeps a
        // chip that stays busy from hanging the test.
        end();
        lines(cs);
        int polls = 0;
        while (!data_out() && polls < 100) ++polls;
        end();
        return polls;
    }
    void command(uint32_t bits)
    {
        begin();
        send(bits, 10);
        end();
    }
    Pc pc;
};

TEST(SimMbc7, ReadsWordsHighByteFirstFromTheStorage)
{
    Mbc7Rig rig;
    EXPECT_EQ(rig.read_word(0), rig.sram[0] << 8 | rig.sram[1]);
    EXPECT_EQ(rig.read_word(0x7F), rig.sram[254] << 8 | rig.sram[255]);
    EXPECT_EQ(rig.read_word(0x85), rig.sram[10] << 8 | rig.sram[11]) << "the address's first bit is ignored";
}

TEST(SimMbc7, WritesOnlyAfterEwenAndIsBusyForAWhile)
{
    Mbc7Rig rig;
    // Word 0x10 lies in bytes 0x20 and 0x21. Byte 0x20 starts as 0xE1, so it would show a write of
    // 0xBE.
    const uint8_t before = rig.sram[0x20];
    EXPECT_EQ(rig.write_word(0x10, 0xBEEF), 0) << "refused: nothing to program";
    EXPECT_EQ(rig.sram[0x20], before);
    // The opcode is 00 and the top two address bits choose the command: 11 in 0x0C0 enables
    // writes, 00 in 0x000 disables them again.
    rig.command(0x0C0);  // EWEN
    EXPECT_EQ(rig.write_word(0x10, 0xBEEF), sim::Eeprom93lc56::busy_reads);
    EXPECT_EQ(rig.sram[0x20], 0xBE);
    EXPECT_EQ(rig.sram[0x21], 0xEF);
    EXPECT_EQ(rig.read_word(0x10), 0xBEEF);
    rig.command(0x3u << 8 | 0x11);  // ERASE word 0x11
    EXPECT_EQ(rig.read_word(0x11), 0xFFFF);
    rig.command(0x000);  // EWDS
    rig.write_word(0x10, 0x1234);
    EXPECT_EQ(rig.read_word(0x10), 0xBEEF);
}

TEST(SimMbc7, NeedsBothEnablesAndShowsTheAccelerometer)
{
    Mbc7Rig rig;
    rig.pc.cart_write(0x4000, 0x00);
    EXPECT_EQ(rig.pc.cart_read(0xA080), 0xFF) << "second enable off";
    rig.pc.cart_write(0x4000, 0x40);
    // 0x55 and then 0xAA go in before the axis is read. It comes back in two halves, low byte
    // first: 0xD0 and 0x81 make 0x81D0.
    rig.pc.cart_write(0xA000, 0x55);
    rig.pc.cart_write(0xA010, 0xAA);
    EXPECT_EQ(rig.pc.cart_read(0xA020), 0xD0);
    EXPECT_EQ(rig.pc.cart_read(0xA030), 0x81);
    EXPECT_EQ(rig.pc.cart_read(0xA060), 0x00);
    EXPECT_EQ(rig.pc.cart_read(0xA070), 0xFF);
    EXPECT_EQ(rig.pc.cart_read(0xB080), 0xFF) << "0xB000-0xBFFF holds nothing";
    EXPECT_FALSE(rig.m().sram_readable());
}

}  // namespace
