// The write of what changed, on the in-process bench: which banks, pages
// and sectors are written for a cartridge that differs from the image in a
// few places, and what the chip holds afterwards.
#include "rom/changed_write.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/platform.h"
#include "rom/cart_file.h"
#include "rom/image_file.h"
#include "tests/support/benches.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Image;
using test::kb;

// Runs write_cart_changed_only against a simulated flash cartridge and compares its console text,
// status, counters and the chip's final bytes with values the test works out itself. The fixture
// starts a bench past flash detection; a test sets the chip's contents through bench->rom(), saves
// the image with put_file, which points the global file_name at it, and then runs the routine
// under test::capture. start() has to come first, because bench is null until then. The routine
// reports through the global changed_write, which the table test reads afterwards.
constexpr uint32_t bank_bytes = 0x4000;
// Eight banks of 0x4000 bytes, which is why the Macronix branch of the table test steps through
// the banks by 8.
constexpr uint32_t sector_bytes = 0x20000;

// A count of 0 gives an empty string, so a cartridge with nothing to write expects no "v" before
// "verify cart ok".
std::string repeat(const std::string& piece, unsigned times)
{
    std::string out;
    for (unsigned n = 0; n < times; n++) out += piece;
    return out;
}

class ChangedWriteTest : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    // The check on fptr comes before close_file(), which would otherwise hide a file the routine
    // left open. It is an EXPECT, so the clean-up after it still runs when it fails. The platform
    // is detached before started is reset, so it does not outlive the bench.
    void TearDown() override
    {
        EXPECT_EQ(fptr, nullptr) << "the file was not closed";
        close_file();
        platform_use(nullptr);
        started.reset();
    }
    void start(sim::Flash flash) { start(test::flash_cart(flash)); }
    // Recording is off once the bench is up, so a test that looks at the accesses has to turn it
    // on itself.
    void start(const sim::Config& config)
    {
        started = std::make_unique<test::StartedBench>(config, test::epp, test::Stage::flash_detected);
        bench = &started->bench();
        bench->recording = false;
    }
    // path is a member and not a local, so the pointer from c_str() is still valid when the
    // routine opens the file after this returns.
    void put_file(const Image& image)
    {
        path = dir / "game.gb";
        test::write_bytes(path, image);
        file_name = path.c_str();
    }

    std::unique_ptr<test::StartedBench> started;
    // Points into started: null before start(), and dangling once TearDown has reset started.
    test::SimBench* bench = nullptr;
    test::TempDir dir;
    std::string path;
};

struct ChangedCase {
    const char* name;
    sim::Flash flash;
    uint32_t size;
    // The header's ROM size code has to agree with size: 32 KB << code, so 4 goes with 512 KB and
    // 6 with 2048 KB.
    uint8_t rom_code;
    std::vector<uint32_t> changed;  // offsets where the cartridge differs from the image
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class ChangedWriteTableTest : public ChangedWriteTest, public ::testing::WithParamInterface<ChangedCase> {};

// The cartridge holds the image but for the changed bytes; beyond the image
// it holds other contents. Afterwards the image is on the chip, and only the
// pages (Winbond) or sectors (Macronix) holding a changed byte were written.
TEST_P(ChangedWriteTableTest, WritesOnlyThePartsThatDiffer)
{
    const ChangedCase& c = GetParam();
    const bool mx = c.flash == sim::Flash::mx16;
    start(c.flash);
    const Image image = test::make_image({.size = c.size, .type = 0x19, .rom_code = c.rom_code});
    // As large as the whole chip and made from another seed, so the part beyond the image has
    // contents of its own to compare with later.
    Image before = test::make_image({.size = static_cast<uint32_t>(bench->rom().size()), .seed = 77});
    std::copy(image.begin(), image.end(), before.begin());
    std::vector<bool> bank_changed(image.size() / bank_bytes);
    std::vector<bool> page_changed(image.size() / 256);
    for (uint32_t at : c.changed) {
        // XOR with a non-zero value makes the byte differ whatever it was. An offset listed twice
        // would flip back to the image's byte while still being marked as changed, so the offsets
        // of a case must be distinct.
        before[at] = static_cast<uint8_t>(before[at] ^ 0x5A);
        bank_changed[at / bank_bytes] = true;
        page_changed[at / 256] = true;
    }
    bench->rom() = before;
    put_file(image);

    const unsigned banks = c.size / bank_bytes;
    std::string expected = "file length= " + std::to_string(c.size) + "\nGame Name = TESTIMAGE\n";
    unsigned written = 0, pages = 0, sectors_erased = 0, changed_banks = 0;
    std::vector<bool> bank_written(banks);
    if (mx) {
        for (unsigned first = 0; first < banks; first += 8) {
            // An image can end inside a sector: 64 KB has 4 banks, so its only group is 4 long and
            // not 8.
            const unsigned count = std::min(8u, banks - first);
            bool dirty = false;
            for (unsigned k = 0; k < count; k++) dirty = dirty || bank_changed[first + k];
            expected += repeat("r", count);
            if (!dirty) continue;
            sectors_erased++;
            // One changed byte costs the whole sector, because erasing it clears the unchanged
            // banks too. With a change in bank 5 alone, banks 0 to 7 are all written again.
            expected += repeat("wv", count);
            for (unsigned k = 0; k < count; k++) bank_written[first + k] = true;
            written += count;
        }
    } else {
        for (unsigned b = 0; b < banks; b++) {
            expected += "r";
            if (!bank_changed[b]) continue;
            expected += "wv";
            bank_written[b] = true;
            written++;
        }
        // Counted for Winbond only; pages stays 0 for Macronix, whose byte count comes from whole
        // banks.
        for (bool p : page_changed) pages += p ? 1 : 0;
    }
    for (bool b : bank_changed) changed_banks += b ? 1 : 0;
    // For changes at 0x310 and 0x3FFF of bank 5 in a 512 KB image, the text is six "r", "wv", 26
    // more "r", and one "v" for the final verify. Pages 3 and 63 of that bank make 2 pages, or 512
    // bytes.
    expected += "write cart ok\n" + repeat("v", written) + "verify cart ok\n";

    // Neither 0 nor 0xFF, so a status that is never set fails the check.
    uint8_t status = 0xEE;
    EXPECT_EQ(test::capture(write_cart_changed_only, status), expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(changed_write.banks, banks);
    EXPECT_EQ(changed_write.banks_changed, changed_banks);
    EXPECT_EQ(changed_write.banks_written, written);
    EXPECT_EQ(changed_write.pages_written, pages);
    EXPECT_EQ(changed_write.sectors_erased, sectors_erased);
    EXPECT_EQ(changed_write.bytes_written, mx ? written * bank_bytes : pages * 256);

    // The image is on the chip. Beyond it the chip keeps what it held, but
    // for the part of an erased sector that the image does not reach.
    const std::vector<uint8_t>& rom = bench->rom();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rom.begin())) << "the chip does not hold the image";
    for (size_t k = image.size(); k < rom.size(); k++) {
        // The erased tail exists only when the image's last bank was written and the image stops
        // short of a sector's end. A 192 KB image ends at 0x2FFFF in sector 1, so 0x30000 to
        // 0x3FFFF read 0xFF, and from 0x40000 on the old bytes remain.
        const bool erased = mx && k / sector_bytes == (image.size() - 1) / sector_bytes &&
                            bank_written[(image.size() - 1) / bank_bytes];
        ASSERT_EQ(rom[k], erased ? 0xFF : before[k]) << "chip byte " << k << " beyond the image";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chips, ChangedWriteTableTest,
    ::testing::Values(
        ChangedCase{"winbond_nothing_changed", sim::Flash::win4, 512 * kb, 4, {}},
        ChangedCase{"winbond_two_pages_of_bank_5",
                    sim::Flash::win4,
                    512 * kb,
                    4,
                    {5 * bank_bytes + 0x310, 5 * bank_bytes + 0x3FFF}},
        ChangedCase{"winbond_header_and_last_byte", sim::Flash::win4, 512 * kb, 4, {0x134, 512 * kb - 1}},
        ChangedCase{"winbond_every_page_of_bank_9", sim::Flash::win4, 512 * kb, 4,
                    [] {
                        std::vector<uint32_t> v;
                        // Byte p of page p: 64 pages of 256 bytes fill the bank, and the changed
                        // byte sits at a different place in each.
                        for (uint32_t p = 0; p < 64; p++) v.push_back(9 * bank_bytes + p * 256 + p);
                        return v;
                    }()},
        ChangedCase{"winbond_image_shorter_than_the_chip", sim::Flash::win4, 64 * kb, 1, {bank_bytes + 7}},
        ChangedCase{"macronix_nothing_changed", sim::Flash::mx16, 2048 * kb, 6, {}},
        ChangedCase{
            "macronix_one_bank_of_sector_0", sim::Flash::mx16, 2048 * kb, 6, {5 * bank_bytes + 0x100}},
        ChangedCase{"macronix_last_sector", sim::Flash::mx16, 2048 * kb, 6, {2048 * kb - 1}},
        ChangedCase{"macronix_sectors_1_and_9",
                    sim::Flash::mx16,
                    2048 * kb,
                    6,
                    {9 * bank_bytes, 15 * bank_bytes + 3, 9 * sector_bytes + 0x8000}},
        ChangedCase{
            "macronix_image_shorter_than_the_chip", sim::Flash::mx16, 64 * kb, 1, {2 * bank_bytes + 9}},
        ChangedCase{
            "macronix_image_ending_inside_a_sector", sim::Flash::mx16, 192 * kb, 3, {10 * bank_bytes + 1}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The same image larger than the chip is refused as the whole write refuses
// it, before the cartridge is read.
TEST_F(ChangedWriteTest, ImageLargerThanTheChipIsRefused)
{
    start(sim::Flash::win4);
    const std::vector<uint8_t> before = bench->rom();
    put_file(test::make_image({.size = 1024 * kb, .rom_code = 5}));
    // Turned on and cleared only now, so that the list holds nothing from the start-up.
    bench->recording = true;
    bench->clear();
    uint8_t status = 0;
    EXPECT_EQ(test::capture(write_cart_changed_only, status), "file length= 1048576\nfilesize error!\a\n");
    EXPECT_EQ(status, 0xFF);
    EXPECT_TRUE(bench->accesses.empty()) << "the card was touched";
    EXPECT_TRUE(bench->rom() == before);
}

// A sector that will not erase stops the write at its first bank, with the
// chip's erase message.
TEST_F(ChangedWriteTest, SectorEraseFailureStopsTheWrite)
{
    sim::Config config = test::flash_cart(sim::Flash::mx16);
    config.faults.mx_erase_fail = true;
    start(config);
    const Image image = test::make_image({.size = 256 * kb, .type = 0x19, .rom_code = 3});
    Image before = image;
    // Bank 9 lies in the second sector, banks 8 to 15. Sector 0 is read and left alone, then the
    // erase of the second fails, which gives 16 "r" and an error at bank 8, the sector's first,
    // not at bank 9.
    before[9 * bank_bytes + 5] ^= 0xFF;
    // Copied into the chip's buffer and not assigned to it, since the image is only 256 KB and an
    // assignment would shrink the chip.
    std::copy(before.begin(), before.end(), bench->rom().begin());
    put_file(image);
    uint8_t status = 0;
    const std::string out = test::capture(write_cart_changed_only, status);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(out, "file length= 262144\nGame Name = TESTIMAGE\n" + repeat("r", 16) +
                       "Fail in erase!!!\a\nerase error!!!\a\nwrite cart error at bank=8\n");
}

}  // namespace
