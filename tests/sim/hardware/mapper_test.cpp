// The cartridge's mappers: which ROM bank each window shows and which SRAM
// bank the RAM window shows after a series of register writes, RAM enable,
// and the registers some mappers show in the RAM window.
#include "sim/hardware/mapper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/hardware/machine.h"
#include "sim/hardware/rtc.h"
#include "tests/support/benches.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

using test::kb;

// Every ROM bank carries its number in its first two bytes, every SRAM
// bank 0x80 | its number in its first byte.
struct TaggedRig : Rig {
    // The base Rig is complete before pc is built, so m() already has a machine to hand it. The
    // tags then go straight into rom and sram, past the mapper, so no register changes before the
    // test's own writes. Tests below also count on untagged bytes staying 0x00.
    TaggedRig(sim::Mapper mapper, uint32_t rom_size, uint32_t sram_size)
        : Rig(test::mask_cart(mapper, rom_size, sram_size), 0x00), pc(m(), Link::epp)
    {
        // ROM banks are 16 KiB. An 8192 kb cart has 512 of them, more than one byte can number, so
        // the tag takes two bytes, low byte first: bank 0x134 holds 0x34, 0x01.
        for (uint32_t b = 0; b < rom_size / 0x4000; ++b) {
            rom[b * 0x4000] = static_cast<uint8_t>(b);
            rom[b * 0x4000 + 1] = static_cast<uint8_t>(b >> 8);
        }
        // SRAM banks are 8 KiB, so 128 kb gives tags 0x80 to 0x8F. Bit 7 keeps bank 0 apart from
        // blank memory, and no tag here can be mistaken for the 0xFF of a closed window. With the
        // MBC2's 512 bytes the division gives 0 and nothing is tagged.
        for (uint32_t b = 0; b < sram_size / 0x2000; ++b) sram[b * 0x2000] = static_cast<uint8_t>(0x80 | b);
    }
    // Reads the tag through the cartridge bus, so the answer depends on the mapper's current
    // registers. It must be given the first address of a window, 0x0000 or 0x4000, because the tag
    // sits only in a bank's first two bytes.
    uint32_t bank_at(uint16_t window)
    {
        return pc.cart_read(window) | static_cast<uint32_t>(pc.cart_read(static_cast<uint16_t>(window + 1)))
                                          << 8;
    }
    Pc pc;
};

// One row of the table: a cart, the register writes made to it from power-on, and the banks the
// windows must show afterwards.
struct MapperCase {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    sim::Mapper mapper;
    uint32_t rom_size;
    uint32_t sram_size;
    // Address and value pairs, applied in order. The order counts where a later write overrides an
    // earlier one, as with mode 1 and then mode 0 on the MBC1.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Bank expected at 0x0000. It is 0 except on large MBC1 carts in mode 1, where the two-bit
    // register at 0x4000 moves this window too.
    uint32_t lower;
    uint32_t upper;
    int ram;  // SRAM bank in the window; -1: the window reads 0xFF
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const MapperCase& c, std::ostream* os) { *os << c.name; }

using sim::Mapper;
// Bank numbers wrap at the size of the cart: 0x25 on a 512 kb flash cart with 32 banks shows bank
// 5, and SRAM bank 5 of a 32 kb chip with 4 banks shows bank 1. On a large MBC1 the register at
// 0x4000 supplies bits 5 and 6 of the ROM bank: 3 there and 2 at 0x2000 make 0x62, which a 64-bank
// cart wraps to 0x22, while mode 1 puts 0x60, wrapped to 0x20, in the lower window.
const MapperCase mapper_cases[] = {
    {"flash_power_on", Mapper::flash, 2048 * kb, 128 * kb, {}, 0, 1, -1},
    {"flash_bank_0_allowed", Mapper::flash, 2048 * kb, 128 * kb, {{0x2000, 0}}, 0, 0, -1},
    {"flash_banks", Mapper::flash, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x2000, 5}, {0x4000, 3}}, 0, 5, 3},
    {"flash_registers_anywhere",
     Mapper::flash,
     2048 * kb,
     128 * kb,
     {{0x3FFF, 0x7F}, {0x5FFF, 0x0F}, {0x1FFF, 0x0A}},
     0,
     0x7F,
     15},
    {"flash_bank_wraps_2m", Mapper::flash, 2048 * kb, 128 * kb, {{0x2000, 0x85}}, 0, 5, -1},
    {"flash_bank_wraps_512k", Mapper::flash, 512 * kb, 32 * kb, {{0x2000, 0x25}}, 0, 5, -1},
    {"flash_ram_enable_low_nibble", Mapper::flash, 2048 * kb, 128 * kb, {{0x0000, 0x1A}}, 0, 1, 0},
    {"flash_ram_disable", Mapper::flash, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x0000, 0xC0}}, 0, 1, -1},
    {"flash_sram_bank_wraps", Mapper::flash, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x4000, 0x13}}, 0, 1, 3},
    {"flash_32k_sram_aliases", Mapper::flash, 512 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 5}}, 0, 1, 1},
    {"flash_6000_ignored", Mapper::flash, 2048 * kb, 128 * kb, {{0x2000, 3}, {0x6000, 1}}, 0, 3, -1},
    {"none_has_no_registers",
     Mapper::none,
     32 * kb,
     8 * kb,
     {{0x2000, 5}, {0x0000, 0x00}, {0x4000, 1}},
     0,
     1,
     0},
    {"mbc1_power_on", Mapper::mbc1, 512 * kb, 32 * kb, {}, 0, 1, -1},
    {"mbc1_zero_gives_one", Mapper::mbc1, 512 * kb, 32 * kb, {{0x2000, 0}}, 0, 1, -1},
    {"mbc1_five_bits_tested", Mapper::mbc1, 512 * kb, 32 * kb, {{0x2000, 0x20}}, 0, 1, -1},
    {"mbc1_bank_1f", Mapper::mbc1, 512 * kb, 32 * kb, {{0x2000, 0x3F}}, 0, 0x1F, -1},
    {"mbc1_mode0_ram_bank_0", Mapper::mbc1, 512 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 2}}, 0, 1, 0},
    {"mbc1_mode1_ram_banked",
     Mapper::mbc1,
     512 * kb,
     32 * kb,
     {{0x0000, 0x0A}, {0x4000, 2}, {0x6000, 1}},
     0,
     1,
     2},
    {"mbc1_large_mode0", Mapper::mbc1, 2048 * kb, 8 * kb, {{0x4000, 1}, {0x2000, 0}}, 0, 0x21, -1},
    {"mbc1_large_mode1",
     Mapper::mbc1,
     2048 * kb,
     8 * kb,
     {{0x4000, 1}, {0x2000, 0}, {0x6000, 1}},
     0x20,
     0x21,
     -1},
    {"mbc1_large_bank_60",
     Mapper::mbc1,
     2048 * kb,
     8 * kb,
     {{0x4000, 3}, {0x2000, 0x1F}, {0x6000, 1}},
     0x60,
     0x7F,
     -1},
    {"mbc1_large_1m_wraps",
     Mapper::mbc1,
     1024 * kb,
     8 * kb,
     {{0x4000, 3}, {0x2000, 2}, {0x6000, 1}},
     0x20,
     0x22,
     -1},
    {"mbc1_large_ram_not_banked",
     Mapper::mbc1,
     2048 * kb,
     32 * kb,
     {{0x0000, 0x0A}, {0x4000, 2}, {0x6000, 1}},
     0x40,
     0x41,
     0},
    {"mbc1_registers_anywhere_in_their_range",
     Mapper::mbc1,
     512 * kb,
     32 * kb,
     {{0x1FFF, 0x0A}, {0x3FFF, 0x05}, {0x5FFF, 0x03}, {0x7FFF, 0x01}},
     0,
     5,
     3},
    {"mbc1_ram_enable_low_nibble", Mapper::mbc1, 512 * kb, 32 * kb, {{0x0000, 0x1A}}, 0, 1, 0},
    {"mbc1_mode0_again_shows_ram_bank_0",
     Mapper::mbc1,
     512 * kb,
     32 * kb,
     {{0x0000, 0x0A}, {0x4000, 3}, {0x6000, 1}, {0x6000, 0}},
     0,
     1,
     0},
    {"mbc1_mode_takes_bit_0",
     Mapper::mbc1,
     512 * kb,
     32 * kb,
     {{0x0000, 0x0A}, {0x4000, 1}, {0x6000, 2}},
     0,
     1,
     0},
    {"mbc1_bank2_two_bits", Mapper::mbc1, 2048 * kb, 8 * kb, {{0x4000, 0x07}, {0x2000, 1}}, 0, 0x61, -1},
    {"mbc3_zero_gives_one", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x2000, 0}}, 0, 1, -1},
    {"mbc3_seven_bits", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x2000, 0x85}}, 0, 5, -1},
    {"mbc3_bank_7f", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x2000, 0x7F}}, 0, 0x7F, -1},
    {"mbc3_ram_bank", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 2}}, 0, 1, 2},
    {"mbc3_ram_bank_wraps", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 7}}, 0, 1, 3},
    {"mbc3_three_ram_bank_lines", Mapper::mbc3, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x4000, 6}}, 0, 1, 6},
    {"mbc3_32k_aliases_4_to_7", Mapper::mbc3, 2048 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 6}}, 0, 1, 2},
    {"mbc5_bank_0_allowed", Mapper::mbc5, 8192 * kb, 128 * kb, {{0x2000, 0}}, 0, 0, -1},
    {"mbc5_bit_8", Mapper::mbc5, 8192 * kb, 128 * kb, {{0x2000, 0x34}, {0x3000, 1}}, 0, 0x134, -1},
    {"mbc5_low_byte_keeps_bit_8",
     Mapper::mbc5,
     8192 * kb,
     128 * kb,
     {{0x3000, 1}, {0x2FFF, 0xFF}},
     0,
     0x1FF,
     -1},
    {"mbc5_wraps", Mapper::mbc5, 2048 * kb, 128 * kb, {{0x2000, 0x34}, {0x3000, 1}}, 0, 0x34, -1},
    {"mbc5_ram_bank_15", Mapper::mbc5, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x4000, 0x0F}}, 0, 1, 15},
    {"mbc5_ram_bank_four_bits", Mapper::mbc5, 2048 * kb, 128 * kb, {{0x0000, 0x0A}, {0x4000, 0x13}}, 0, 1, 3},
    {"mbc5_ram_bank_wraps_32k", Mapper::mbc5, 2048 * kb, 32 * kb, {{0x0000, 0x0A}, {0x4000, 5}}, 0, 1, 1},
    {"mbc5_enable_needs_exactly_0a", Mapper::mbc5, 2048 * kb, 128 * kb, {{0x0000, 0x1A}}, 0, 1, -1},
    {"camera_bank_0_allowed", Mapper::camera, 1024 * kb, 128 * kb, {{0x2000, 0}}, 0, 0, 0},
    {"camera_bank_3f", Mapper::camera, 1024 * kb, 128 * kb, {{0x2000, 0x3F}}, 0, 0x3F, 0},
    {"camera_six_bits", Mapper::camera, 1024 * kb, 128 * kb, {{0x2000, 0x41}}, 0, 1, 0},
    {"camera_reads_without_enable", Mapper::camera, 1024 * kb, 128 * kb, {{0x4000, 5}}, 0, 1, 5},
    {"camera_ram_bank_15", Mapper::camera, 1024 * kb, 128 * kb, {{0x4000, 0x0F}}, 0, 1, 15},
    {"no_sram_reads_ff", Mapper::mbc5, 2048 * kb, 0, {{0x0000, 0x0A}}, 0, 1, -1},
    // MBC2: address bit 8 tells its two registers apart; its RAM is tested
    // apart (SimMbc2), as the tags here are whole bytes.
    {"mbc2_power_on", Mapper::mbc2, 256 * kb, 512, {}, 0, 1, -1},
    {"mbc2_bank_at_2100", Mapper::mbc2, 256 * kb, 512, {{0x2100, 5}}, 0, 5, -1},
    {"mbc2_bank_at_0100", Mapper::mbc2, 256 * kb, 512, {{0x0100, 9}}, 0, 9, -1},
    {"mbc2_bank_at_3fff", Mapper::mbc2, 256 * kb, 512, {{0x3FFF, 7}}, 0, 7, -1},
    {"mbc2_zero_gives_one", Mapper::mbc2, 256 * kb, 512, {{0x2100, 3}, {0x2100, 0}}, 0, 1, -1},
    {"mbc2_four_bits", Mapper::mbc2, 256 * kb, 512, {{0x2100, 0xF6}}, 0, 6, -1},
    {"mbc2_bank_15", Mapper::mbc2, 256 * kb, 512, {{0x21FF, 0x0F}}, 0, 15, -1},
    {"mbc2_wraps_128k", Mapper::mbc2, 128 * kb, 512, {{0x2100, 0x0B}}, 0, 3, -1},
    {"mbc2_2000_is_the_ram_enable", Mapper::mbc2, 256 * kb, 512, {{0x2000, 5}}, 0, 1, -1},
    {"mbc2_bank_writes_to_2000_change_no_bank",
     Mapper::mbc2,
     256 * kb,
     512,
     {{0x2100, 4}, {0x2000, 2}, {0x2000, 3}},
     0,
     4,
     -1},
    {"mbc2_nothing_above_3fff",
     Mapper::mbc2,
     256 * kb,
     512,
     {{0x2100, 2}, {0x4100, 9}, {0x6100, 9}, {0x7FFF, 9}},
     0,
     2,
     -1},
};

class SimMapperWindows : public testing::TestWithParam<MapperCase> {};
// ValuesIn copies the array, and each row runs as a test of its own with a fresh rig, so no
// register state passes from one case to the next.
INSTANTIATE_TEST_SUITE_P(Cases, SimMapperWindows, testing::ValuesIn(mapper_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(SimMapperWindows, ShowTheMappedBanks)
{
    const MapperCase& c = GetParam();
    TaggedRig rig(c.mapper, c.rom_size, c.sram_size);
    for (auto [address, value] : c.writes) rig.pc.cart_write(address, value);
    EXPECT_EQ(rig.bank_at(0x0000), c.lower);
    EXPECT_EQ(rig.bank_at(0x4000), c.upper);
    // The bytes read over the bus and the machine's own account of its banks must agree. A mapper
    // change that updates only one of the two fails here.
    EXPECT_EQ(rig.m().lower_rom_bank(), c.lower);
    EXPECT_EQ(rig.m().upper_rom_bank(), c.upper);
    // A negative bank stands for RAM left disabled as well as for a cart with no SRAM; both must
    // read 0xFF and report the RAM as unreadable.
    if (c.ram < 0) {
        EXPECT_EQ(rig.pc.cart_read(0xA000), 0xFF);
        EXPECT_FALSE(rig.m().sram_readable());
    } else {
        // The tag carries the bank number after wrapping, so a write of 0x13 that selects bank 3
        // must read 0x83.
        EXPECT_EQ(rig.pc.cart_read(0xA000), 0x80 | c.ram);
        EXPECT_EQ(rig.m().sram_bank(), static_cast<uint32_t>(c.ram));
    }
    EXPECT_EQ(rig.pc.cart_read(0x9000), 0xFF) << "nothing answers outside ROM and RAM";
    EXPECT_EQ(rig.pc.cart_read(0xC000), 0xFF);
}

// Writes reach the SRAM only while it is enabled, at bank * 8 kb + offset,
// and never the ROM.
TEST(SimRam, WritesNeedTheEnableAndLandInTheSelectedBank)
{
    // MBC2 is left out because its RAM is a single bank of four-bit cells, which the SimMbc2 tests
    // cover.
    for (Mapper mapper : {Mapper::flash, Mapper::mbc1, Mapper::mbc3, Mapper::mbc5, Mapper::camera}) {
        SCOPED_TRACE(sim::mapper_kind(mapper).name);
        // 512 kb keeps the MBC1 in its small arrangement. On a large cart the register at 0x4000
        // drives ROM lines and the RAM would stay on bank 0, so the offsets below would not hold.
        TaggedRig rig(mapper, 512 * kb, 32 * kb);
        // The bank is chosen while the RAM is still disabled, and the selection has to be in force
        // once the enable comes.
        rig.pc.cart_write(0x4000, 1);
        rig.pc.cart_write(0x6000, 1);  // MBC1: bank the RAM
        rig.pc.cart_write(0xA123, 0x55);
        // Bank 1 at window offset 0x123 is 1 * 0x2000 + 0x123 = 0x2123. The array is checked
        // directly because a disabled window could not show whether the write got through.
        EXPECT_EQ(rig.sram[0x2123], 0x00);
        rig.pc.cart_write(0x0000, 0x0A);
        rig.pc.cart_write(0xA123, 0x55);
        rig.pc.cart_write(0xBFFF, 0x66);
        EXPECT_EQ(rig.sram[0x2123], 0x55);
        // 0xBFFF is the last byte of the window: 0x2000 + 0x1FFF = 0x3FFF, the end of bank 1.
        EXPECT_EQ(rig.sram[0x3FFF], 0x66);
        EXPECT_EQ(rig.pc.cart_read(0xA123), 0x55);
        rig.pc.cart_write(0x0000, 0x00);
        rig.pc.cart_write(0xA123, 0x77);
        EXPECT_EQ(rig.sram[0x2123], 0x55);
        // The camera's enable guards writes only, so its RAM still reads, and the old 0x55 shows
        // that the 0x77 was refused.
        EXPECT_EQ(rig.pc.cart_read(0xA123), mapper == Mapper::camera ? 0x55 : 0xFF);
        // Both addresses belong to mapper registers, so the values may change mapper state but
        // must not reach the ROM array.
        rig.pc.cart_write(0x1234, 0x99);
        rig.pc.cart_write(0x7FFF, 0x99);
        EXPECT_EQ(rig.rom[0x1234], 0x00);
        EXPECT_EQ(rig.rom[0x7FFF], 0x00);
    }
}

// MBC2: 512 cells of four bits inside the chip, seen at 0xA000-0xA1FF and
// every 512 bytes after through 0xBFFF, enabled through the addresses of
// 0x0000-0x3FFF with bit 8 clear.
TEST(SimMbc2, RamEnableTakesAddressesWithBit8Clear)
{
    TaggedRig rig(Mapper::mbc2, 256 * kb, 512);
    // The value would enable the RAM at an address with bit 8 clear. Here it must be taken as bank
    // number 10 instead.
    rig.pc.cart_write(0x0100, 0x0A);
    EXPECT_FALSE(rig.m().sram_readable()) << "bit 8 set: the ROM bank register";
    EXPECT_EQ(rig.m().upper_rom_bank(), 10u);
    // 0x3E00 has bit 8 clear although it lies high in the range, so it still reaches the enable,
    // and the upper nibble of 0x1A is ignored.
    rig.pc.cart_write(0x3E00, 0x1A);
    EXPECT_TRUE(rig.m().sram_readable()) << "0xA in the low nibble enables";
    EXPECT_TRUE(rig.m().sram_writable());
    // The low nibble of 0xC0 is 0, not 0xA, so this disables the RAM again.
    rig.pc.cart_write(0x0200, 0xC0);
    EXPECT_FALSE(rig.m().sram_readable());
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0xFF);
    rig.pc.cart_write(0xA000, 0x05);
    EXPECT_EQ(rig.sram[0], 0x00) << "disabled RAM ignores writes";
    rig.pc.cart_write(0x0000, 0x0A);
    EXPECT_TRUE(rig.m().sram_readable());
    EXPECT_EQ(rig.m().upper_rom_bank(), 10u) << "the enable leaves the bank";
}

// Stored cells hold the low nibble alone; the 1s in the upper nibble are added on reading. A test
// that compares sram with a value read from the bus must allow for that difference.
TEST(SimMbc2, CellsKeepFourBitsAndRepeatThroughTheWindow)
{
    TaggedRig rig(Mapper::mbc2, 256 * kb, 512);
    rig.pc.cart_write(0x0000, 0x0A);
    rig.pc.cart_write(0xA000, 0x5A);
    EXPECT_EQ(rig.sram[0], 0x0A) << "the chip has data lines 0-3 only";
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0xFA) << "the upper four read as 1s";
    rig.pc.cart_write(0xA1FF, 0x03);
    EXPECT_EQ(rig.sram[0x1FF], 0x03);
    // Each of these has the low nine bits 0x1FF, the cell just written with 3, so each reads 0xF3.
    const uint16_t mirrors[] = {0xA3FF, 0xB1FF, 0xBFFF};
    for (uint16_t mirror : mirrors) EXPECT_EQ(rig.pc.cart_read(mirror), 0xF3) << mirror;
    // Writes fold the same way as reads: 0xB234 & 0x1FF is 0x034.
    rig.pc.cart_write(0xB234, 0x0C);
    EXPECT_EQ(rig.sram[0x034], 0x0C) << "address bits 0-8 pick the cell";
    EXPECT_EQ(rig.pc.cart_read(0xA034), 0xFC);
    // The SRAM bank register of the other mappers is nothing on an MBC2.
    rig.pc.cart_write(0x4000, 3);
    EXPECT_EQ(rig.m().sram_bank(), 0u);
    EXPECT_EQ(rig.pc.cart_read(0xA034), 0xFC);
}

// With bit 4 of the bank set, the window leads to the camera's registers instead of SRAM. The RAM
// enable is never written here, so the registers must take writes without it.
TEST(SimCamera, BankWithBit4ShowsTheRegisters)
{
    TaggedRig rig(Mapper::camera, 1024 * kb, 128 * kb);
    rig.pc.cart_write(0x4000, 0x10);
    EXPECT_FALSE(rig.m().sram_readable());
    rig.pc.cart_write(0xA000, 0x07);
    rig.pc.cart_write(0xA001, 0x42);
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0x06) << "capture ends at once: bit 0 reads 0";
    EXPECT_EQ(rig.pc.cart_read(0xA001), 0x00);
    EXPECT_EQ(rig.pc.cart_read(0xA080), 0x06) << "registers mirror every 128 bytes";
    rig.pc.cart_write(0x4000, 0x00);
    // Back on bank 0, the tag is intact and byte 1 is still 0x00, so neither 0x07 nor 0x42 leaked
    // through the registers into SRAM.
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0x80);
    EXPECT_EQ(rig.sram[1], 0x00);
}

// The host's time as the tests set it.
int64_t test_now = 1'000'000'000;
// Reads the global at each call, so a test moves time forward just by adding seconds to test_now.
int64_t test_time() { return test_now; }

// Puts test_time in place for one scope. Declare it before any rig, so that the rig's clock is
// created on test time and is gone before the hook is withdrawn. The destructor also runs when an
// ASSERT leaves the test early.
struct HostTime {
    HostTime() { sim::use_host_time(test_time); }
    ~HostTime() { sim::use_host_time(nullptr); }
};

// Writes both halves each time, because 0x01 latches only when 0x00 came before it. The helper
// therefore works whatever was last written to 0x6000.
void latch(Pc& pc)
{
    pc.cart_write(0x6000, 0x00);
    pc.cart_write(0x6000, 0x01);
}

// Registers 0x08-0x0C in the order seconds, minutes, hours, day low, day high.
std::vector<uint8_t> read_clock(Pc& pc)
{
    std::vector<uint8_t> r;
    for (uint8_t n = 0x08; n <= 0x0C; ++n) {
        pc.cart_write(0x4000, n);
        // Each register is read at a different address, 0xA000, 0xA123, 0xA246 and so on, which
        // also checks that the offset does not matter. The RAM must be enabled first, and register
        // 0x0C is left selected afterwards.
        r.push_back(pc.cart_read(static_cast<uint16_t>(0xA000 + 0x123 * (n - 8))));
    }
    return r;
}

// Takes at least five values in read_clock's order, with the RAM enabled. Day high, which holds
// the halt bit, goes last; the tests keep test_now still meanwhile, so no seconds slip in between
// the writes. What was written shows in read_clock only after latch.
void write_clock(Pc& pc, const std::vector<uint8_t>& r)
{
    for (uint8_t n = 0x08; n <= 0x0C; ++n) {
        pc.cart_write(0x4000, n);
        pc.cart_write(0xB000, r[n - 8u]);
    }
}

// Writes reach the clock's counter; reads show the latched copy, which
// changes only at the next latch (0x00 then 0x01 at 0x6000). The window
// shows the one register selected, wherever it is read.
TEST(SimMbc3, ClockRegistersReplaceTheRamAndReadTheLatchedCopy)
{
    HostTime host;
    test_now = 1'000'000'000;
    TaggedRig rig(Mapper::mbc3, 2048 * kb, 32 * kb);
    rig.pc.cart_write(0x0000, 0x0A);
    write_clock(rig.pc, {0x15, 0x2A, 0x07, 0x34, 0x41});  // halted, day 0x134
    EXPECT_EQ(read_clock(rig.pc), std::vector<uint8_t>(5, 0x00)) << "nothing latched yet";
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{0x15, 0x2A, 0x07, 0x34, 0x41}));
    rig.pc.cart_write(0x4000, 0x08);
    EXPECT_EQ(rig.pc.cart_read(0xBFFF), 0x15) << "the whole window shows the one register";
    rig.pc.cart_write(0x6000, 0x01);
    test_now += 100;
    rig.pc.cart_write(0x6000, 0x01);
    EXPECT_EQ(read_clock(rig.pc)[0], 0x15) << "0x01 without 0x00 before it latches nothing";
    // 0x0D is past the last clock register, so the window has nothing to show.
    rig.pc.cart_write(0x4000, 0x0D);
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0xFF);
    rig.pc.cart_write(0x4000, 0x00);
    EXPECT_EQ(rig.pc.cart_read(0xA000), 0x80);
    // write_clock wrote at 0xB000, offset 0x1000 of the window. The byte in SRAM bank 0 is still
    // blank, so clock writes do not fall through to the RAM.
    EXPECT_EQ(rig.sram[0x1000], 0x00);
}

// The counter runs on the host's time unless halted, carries seconds into
// minutes, hours and the 9-bit day counter, and past day 511 wraps to 0
// and sets the carry bit, which stays until written 0.
TEST(SimMbc3, ClockRunsOnTheHostsTimeAcrossTheDayCounterCarry)
{
    HostTime host;
    test_now = 2'000'000'000;
    TaggedRig rig(Mapper::mbc3, 2048 * kb, 32 * kb);
    rig.pc.cart_write(0x0000, 0x0A);
    write_clock(rig.pc, {58, 59, 23, 0xFF, 0x41});  // day 511, 23:59:58, halted
    test_now += 1000;
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{58, 59, 23, 0xFF, 0x41})) << "halted: no time passes";
    rig.pc.cart_write(0x4000, 0x0C);
    // Clears the halt bit (0x40) but keeps bit 0, which is bit 8 of the day; writing 0x00 would
    // turn day 511 into day 255 and the carry would not come.
    rig.pc.cart_write(0xA000, 0x01);  // run
    // Three seconds from 23:59:58 reach 00:00:01 of the next day, so every field rolls over at
    // once.
    test_now += 3;
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{1, 0, 0, 0x00, 0x80})) << "day 0 with the carry";
    // One day, one hour, one minute and one second, so each field goes up by exactly one from day
    // 0, 00:00:01.
    test_now += 86400 + 3600 + 61;
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{2, 1, 1, 0x01, 0x80})) << "the carry stays";
    // Day 1 + 255 = 256: the low byte returns to 0x00 and day high becomes 0x80 | 0x01 = 0x81.
    test_now += 255 * 86400;
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{2, 1, 1, 0x00, 0x81})) << "day 256 is bit 8";
    rig.pc.cart_write(0x4000, 0x0C);
    // Bit 0 is written back as 1 to keep day 256, while bit 7 goes in as 0 to drop the carry.
    rig.pc.cart_write(0xA000, 0x01);
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc)[4], 0x01) << "written 0, the carry is gone";
    write_clock(rig.pc, {62, 0, 0, 0, 0});  // seconds beyond 59 count on to 63, then 0 with no carry
    test_now += 2;
    latch(rig.pc);
    EXPECT_EQ(read_clock(rig.pc), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

// The state carries the clock between runs; the counter has run meanwhile.
TEST(SimMbc3, TheClockKeepsRunningBetweenRuns)
{
    HostTime host;
    test_now = 1'500'000'000;
    TaggedRig rig(Mapper::mbc3, 2048 * kb, 32 * kb);
    rig.m().set_clock({.days = 3, .hours = 4, .minutes = 5, .seconds = 6});
    const std::string state = rig.m().save_state();
    // Time passes after the state is saved and before the second rig exists, so the minute can
    // only come from the time kept in the state.
    test_now += 60;
    TaggedRig later(Mapper::mbc3, 2048 * kb, 32 * kb);
    ASSERT_TRUE(later.m().load_state(state));
    // Gives the running counter without a latch: 4:05:06 plus 60 seconds is 4:06:06 on day 3.
    const std::optional<sim::RtcTime> t = later.m().clock_time();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->days, 3);
    EXPECT_EQ(t->hours, 4);
    EXPECT_EQ(t->minutes, 6);
    EXPECT_EQ(t->seconds, 6);
    EXPECT_FALSE(t->halt);
    // The same time must also show over the bus, which needs the RAM enable and a latch first.
    later.pc.cart_write(0x0000, 0x0A);
    latch(later.pc);
    EXPECT_EQ(read_clock(later.pc), (std::vector<uint8_t>{6, 6, 4, 3, 0}));
    // A mapper without a clock gives an empty optional rather than a time of zero, so callers must
    // test it before use.
    EXPECT_FALSE(TaggedRig(Mapper::mbc5, 2048 * kb, 32 * kb).m().clock_time().has_value());
}

}  // namespace
