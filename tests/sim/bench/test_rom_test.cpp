// Test images: a header kfl14 accepts, checksums that add up, and banks and
// pages that can all be told apart.
#include "sim/bench/test_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tests/support/benches.h"
#include "tests/support/images.h"

namespace {

using test::game_boy_logo;
using test::kb;

// Builds cartridge images from short specs with make_test_rom and compares their bytes with what a
// Game Boy header must hold. The checksums are worked out a second time by the helpers in test::,
// so an error shared by the builder and its own checksum functions still shows. The other tests
// hold the body to account: no page or bank repeats, equal specs give equal images, and banks past
// the first keep their content whatever the size. Later tests can therefore tell from the bytes
// which bank they read.
TEST(TestRom, HeaderAndChecksumsAreThoseOfAGoodCartridge)
{
    struct Case {
        sim::TestRom spec;
        uint8_t size_code;
    };
    // Sizes between two codes round up: 48 KiB and 32 KiB + 1 both give code 1, the one for 64
    // KiB. The 0x150-byte image ends right after the header's last byte, 0x14F, and the
    // sixteen-character title fills its field with no zero left over.
    const Case cases[] = {
        {{32 * kb, 0x00, 0x00, "KFL14 TEST"}, 0},
        {{64 * kb, 0x1B, 0x03, "ZELDA"}, 1},
        {{2048 * kb, 0x03, 0x02, "SIXTEEN CHARS!!!"}, 6},
        {{48 * kb, 0x19, 0x00, "ODD"}, 1},
        {{32 * kb + 1, 0x19, 0x00, "ONE MORE"}, 1},
        {{0x150, 0x00, 0x00, ""}, 0},
        {{8192 * kb, 0x1E, 0x04, "BIG"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.size);
        std::vector<uint8_t> image = sim::make_test_rom(c.spec);
        ASSERT_EQ(image.size(), c.spec.size);
        EXPECT_TRUE(std::equal(game_boy_logo.begin(), game_boy_logo.end(), image.begin() + 0x104));
        EXPECT_TRUE(std::equal(game_boy_logo.begin(), game_boy_logo.end(), sim::game_boy_logo.begin()));
        std::string title(image.begin() + 0x134, image.begin() + 0x144);
        EXPECT_EQ(title.substr(0, c.spec.title.size()), c.spec.title);
        // The search starts just past the title. For the sixteen-character title that is the end
        // of the field, so nothing is left to search and the check passes.
        EXPECT_EQ(title.find_first_not_of('\0', c.spec.title.size()), std::string::npos)
            << "padded with zeros";
        EXPECT_EQ(image[0x147], c.spec.type);
        EXPECT_EQ(image[0x148], c.size_code);
        EXPECT_EQ(image[0x149], c.spec.ram);

        const uint8_t x = test::header_complement(image);
        EXPECT_EQ(image[0x14D], x);
        const uint16_t sum = test::global_checksum(image);
        // The global checksum is stored high byte first, unlike the processor's own little-endian
        // words.
        EXPECT_EQ(image[0x14E], static_cast<uint8_t>(sum >> 8));
        EXPECT_EQ(image[0x14F], static_cast<uint8_t>(sum));
        EXPECT_EQ(sim::global_checksum(image), sum);
        EXPECT_EQ(sim::header_complement(image), x);
    }
}

TEST(TestRom, EveryPageOfEveryBankIsDifferentAndNoneIsBlank)
{
    // All three sizes are multiples of 256, which the page slices below rely on: at + 256 must not
    // pass the end of the image.
    for (uint32_t size : {32 * kb, 80 * kb, 2048 * kb}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> image = sim::make_test_rom({size, 0x19, 0, "PAGES"});
        std::set<std::string> pages;
        std::set<std::string> banks;
        for (size_t at = 0; at < image.size(); at += 256) {
            std::string page(image.begin() + static_cast<long>(at),
                             image.begin() + static_cast<long>(at + 256));
            EXPECT_NE(page.find_first_not_of(page[0]), std::string::npos)
                << "page at " << at << " is all one byte";
            pages.insert(page);
        }
        for (size_t at = 0; at < image.size(); at += 16384)
            banks.insert(std::string(image.begin() + static_cast<long>(at),
                                     image.begin() + static_cast<long>(std::min(image.size(), at + 16384))));
        // A set drops duplicates, so the counts match only if no two pages and no two banks are
        // equal. For 80 KiB that means 320 pages and 5 banks.
        EXPECT_EQ(pages.size(), image.size() / 256);
        EXPECT_EQ(banks.size(), (image.size() + 16383) / 16384);
        EXPECT_FALSE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST(TestRom, TheSameSpecGivesTheSameImageAndBanksDoNotDependOnTheSize)
{
    std::vector<uint8_t> small = sim::make_test_rom({64 * kb, 0x19, 0, "SAME"});
    std::vector<uint8_t> large = sim::make_test_rom({512 * kb, 0x19, 0, "SAME"});
    EXPECT_EQ(small, sim::make_test_rom({64 * kb, 0x19, 0, "SAME"}));
    // Bank 0 is left out because its header differs: the two sizes have different size codes, and
    // the checksums follow from them.
    EXPECT_TRUE(std::equal(small.begin() + 0x4000, small.end(), large.begin() + 0x4000))
        << "bank 1 onwards is the same in both, so a bank found in a dump names its number";
}

TEST(TestRom, SizeCodeIsTheSmallestThatHoldsTheImage)
{
    // Sizes on a power of two are paired with the next byte up, where the code must step. 16 MiB
    // still gives 8, so the code stops there instead of growing to 9.
    const std::pair<uint32_t, uint8_t> cases[] = {
        {1, 0},       {32768, 0},   {32769, 1},   {65536, 1},   {65537, 2},
        {1048576, 5}, {2097152, 6}, {2097153, 7}, {8388608, 8}, {16777216, 8},
    };
    for (const auto& [size, code] : cases) EXPECT_EQ(sim::rom_size_code(size), code) << size;
}

}  // namespace
