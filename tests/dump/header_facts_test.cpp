// The header as dump/ reads it from an image's bytes.

#include "dump/header_facts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(HeaderFacts, TitleCodesAndBothChecksums)
{
    std::vector<uint8_t> image(0x8000, 0);
    std::memcpy(&image[0x134], "TETRIS\0\0\0\0\0\0\0\0\0\0", 16);
    image[0x147] = 0x03;
    image[0x148] = 0x01;
    image[0x149] = 0x02;
    image[0x14d] = 0x12;
    image[0x14e] = 0xAB;
    image[0x14f] = 0xCD;
    image[0x7fff] = 0x10;
    const HeaderFacts h = header_facts(image.data(), image.size());
    ASSERT_TRUE(h.present);
    EXPECT_EQ(h.title, "TETRIS");
    EXPECT_EQ(h.cart_type, 0x03);
    EXPECT_EQ(h.rom_size, 0x01);
    EXPECT_EQ(h.ram_size, 0x02);
    EXPECT_EQ(h.header_stored, 0x12);
    // x = x - byte - 1 over 0x134-0x14c: 25 steps of -1 besides the bytes.
    const unsigned bytes = 'T' + 'E' + 'T' + 'R' + 'I' + 'S' + 0x03 + 0x01 + 0x02;
    EXPECT_EQ(h.header_computed, static_cast<uint8_t>(0u - bytes - 25u));
    EXPECT_EQ(h.global_stored, 0xABCD);
    // Every byte but the two of the stored sum: the header checksum byte counts.
    EXPECT_EQ(h.global_computed, static_cast<uint16_t>(bytes + 0x12 + 0x10));
}

TEST(HeaderFacts, ShortImageHasNone)
{
    const std::vector<uint8_t> image(0x14f, 0x41);
    EXPECT_FALSE(header_facts(image.data(), image.size()).present);
}

TEST(HeaderFacts, AnnouncedSizeByCode)
{
    EXPECT_EQ(announced_size(0), 0x8000u);
    EXPECT_EQ(announced_size(6), 0x200000u);
    EXPECT_EQ(announced_size(8), 0x800000u);
    EXPECT_EQ(announced_size(9), 0u);
    EXPECT_EQ(announced_size(0x52), 0u);
}

}  // namespace
