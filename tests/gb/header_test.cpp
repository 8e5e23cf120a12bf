// The Game Boy header module, read against the bench's test images: their
// logo, offsets and checksums are the bench's own (sim/bench/test_rom.h).

#include "gb/header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gb/shown_bytes.h"
#include "gb/sizes.h"
#include "sim/bench/test_rom.h"

namespace {

TEST(GbHeader, ReadsTheBenchImagesFields)
{
    for (const sim::TestRom& spec :
         {sim::TestRom{.size = 32 * 1024, .type = 0x00, .ram = 0x00, .title = "A"},
          sim::TestRom{.size = 512 * 1024, .type = 0x1B, .ram = 0x03, .title = "KFL14 TEST"},
          sim::TestRom{
              .size = 2048 * 1024, .type = 0x03, .ram = 0x02, .title = "ABCDEFGHIJKLMNOP", .seed = 5}}) {
        SCOPED_TRACE(spec.title);
        const std::vector<uint8_t> image = sim::make_test_rom(spec);
        const gb::Header header = gb::Header::in_image(image.data());
        EXPECT_TRUE(gb::logo_matches(header));
        EXPECT_EQ(header[gb::cart_type_at], spec.type);
        EXPECT_EQ(header[gb::ram_size_at], spec.ram);
        EXPECT_EQ(gb::rom_size(header[gb::rom_size_at])->bytes, spec.size);
        EXPECT_EQ(gb::header_checksum(header), header[gb::header_checksum_at]);
        EXPECT_EQ(gb::header_checksum(header), sim::header_complement(image));
        EXPECT_EQ(gb::stored_global_checksum(header), sim::global_checksum(image));
        EXPECT_EQ(gb::add_to_global_checksum(0, image.data(), image.size(), 0), sim::global_checksum(image));
        char title[gb::title_size + 1];
        gb::shown_title(header, title);
        EXPECT_EQ(std::string(title), spec.title);
    }
}

// The header copied alone reads the same by cartridge address; the sum
// taken bank by bank is the sum taken at once, the stored bytes left out
// only where they lie (bank 0).
TEST(GbHeader, CopyAndBankSumsAgree)
{
    std::vector<uint8_t> image = sim::make_test_rom({.size = 64 * 1024, .type = 0x19, .seed = 3});
    image[0x4000 + gb::global_checksum_at] = 0x77;  // the same offset in bank 1 counts
    std::vector<uint8_t> copy(image.begin() + gb::header_start, image.begin() + gb::header_end);
    const gb::Header whole = gb::Header::in_image(image.data());
    const gb::Header alone = gb::Header::copy_at(copy.data());
    for (size_t at = gb::header_start; at < gb::header_end; ++at) ASSERT_EQ(alone[at], whole[at]) << at;
    uint16_t by_banks = 0;
    for (size_t bank = 0; bank < 4; ++bank)
        by_banks = gb::add_to_global_checksum(by_banks, image.data() + bank * 0x4000, 0x4000, bank * 0x4000);
    EXPECT_EQ(by_banks, sim::global_checksum(image));
    EXPECT_NE(by_banks, gb::stored_global_checksum(whole));  // bank 1's byte changed the sum

    image[gb::logo_at + gb::logo_size - 1] ^= 1;
    EXPECT_FALSE(gb::logo_matches(gb::Header::in_image(image.data())));
}

TEST(GbHeader, SizeCodes)
{
    for (uint8_t code = 0; code <= 8; ++code) {
        ASSERT_NE(gb::rom_size(code), nullptr);
        EXPECT_EQ(gb::rom_size(code)->bytes, uint32_t{0x8000} << code);
        EXPECT_EQ(gb::rom_banks(code), 2u << code);
        EXPECT_EQ(sim::rom_size_code(gb::rom_size(code)->bytes), code);
    }
    for (const uint8_t code : {uint8_t{9}, uint8_t{0x52}, uint8_t{0xFF}})
        EXPECT_EQ(gb::rom_size(code), nullptr) << int{code};
}

struct TitleCase {
    std::vector<uint8_t> bytes;  // the 16 title bytes
    std::string ours;            // shown_title
    std::string game_name;       // the game name line's variant
};

// Zero ends the title in both; ours keeps printable ASCII alone, the game
// name only turns the controls into ".".
TEST(GbShownBytes, TitleAndTheGameNameVariant)
{
    const TitleCase cases[] = {
        {{'P', 'O', 'K', 0x00, 'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "POK", "POK"},
        {{0x01, 0x1B, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0x9F, 0xA0, 0xE9, 0xFF, 'Z', 'Z', 'Z', 'Z', 'Z'},
         "... ~......ZZZZZ",
         "... ~...\xA0\xE9\xFFZZZZZ"},
        {{0x00, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", ""},
    };
    for (const TitleCase& c : cases) {
        std::vector<uint8_t> image(gb::header_end, 0);
        std::memcpy(image.data() + gb::title_at, c.bytes.data(), gb::title_size);
        const gb::Header header = gb::Header::in_image(image.data());
        char shown[gb::title_size + 1];
        gb::shown_title(header, shown);
        EXPECT_EQ(std::string(shown), c.ours);
        gb::game_name(header, shown);
        EXPECT_EQ(std::string(shown), c.game_name);
    }
}

TEST(GbShownBytes, DumpColumnKeepsItsOwnRange)
{
    EXPECT_EQ(gb::dump_column_char(0x1F), '.');
    EXPECT_EQ(gb::dump_column_char(0x20), ' ');
    EXPECT_EQ(gb::dump_column_char(0x7F), '\x7F');
    EXPECT_EQ(gb::dump_column_char(0x80), '\x80');
    EXPECT_EQ(gb::dump_column_char(0x81), '.');
    EXPECT_EQ(gb::dump_column_char(0x00), '.');
}

}  // namespace
