// Writing and verifying cartridges from image files, and the backup, on the
// in-process simulated bench.
#include "rom/cart_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/state.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "process/files.h"
#include "rom/header.h"
#include "rom/image_file.h"
#include "tests/process/fake_files.h"
#include "tests/support/benches.h"
#include "tests/support/files.h"
#include "tests/support/header_lines.h"
#include "tests/support/images.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Image;
using test::ImageSpec;

using test::epp;
using test::kb;
using test::mask_cart;
using test::spp;

// One ROM bank, 16384 bytes: the commands read, write and report progress by this unit, so a 32 KB
// image is two banks.
constexpr uint32_t bank_bytes = 0x4000;

// Builds the progress marks of a run, one piece for each bank: repeat("wv", 2) is "wvwv".
std::string repeat(const std::string& piece, unsigned times)
{
    std::string out;
    for (unsigned n = 0; n < times; n++) out += piece;
    return out;
}

sim::Config winbond() { return test::flash_cart(sim::Flash::win4); }
sim::Config macronix() { return test::flash_cart(sim::Flash::mx16); }

// The header report check_header prints for an image made by make_image
// with the default title.
std::string report(const std::string& type_line, const std::string& rom_line, const std::string& ram_line)
{
    return "checking rom information...\nGame Name = TESTIMAGE\n" + type_line + rom_line + ram_line;
}

// The commands under test take their input from globals (file_name, cmd) and leave results in
// others (num_page, mbc1_exp, mix), so every test starts from reset state and ends with a check
// that no file stayed open.
class RomCartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_state();
        // Counted before the test opens anything; TearDown expects the same number again.
        fds_before = test::open_fd_count();
    }
    void TearDown() override
    {
        // Looked at before close_file, which would otherwise hide a file that a command left open.
        EXPECT_EQ(fptr, nullptr) << "the file was not closed";
        close_file();
        EXPECT_EQ(test::open_fd_count(), fds_before) << "a file was left open";
        platform_use(nullptr);
        started.reset();
    }

    // A new bench, then the real start-up up to the command: the card
    // found and set up, the flash chip identified and the size limit set.
    void start(const sim::Config& config, uint8_t type = epp)
    {
        // The old bench uninstalls itself as the backend when it goes.
        started.reset();
        // The configuration is handed over here, so a test has to set its faults before it calls
        // start.
        started = std::make_unique<test::StartedBench>(config, type, test::Stage::flash_detected);
        bench = &started->bench();
        bench->recording = false;
    }

    // The same card as the next run finds it, started again.
    void next_run() { started->next_run(); }

    // Fills the simulated ROM directly, without the card's programming commands. Bytes beyond the
    // image keep their value. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void put_on_cart(const Image& image)
    {
        ASSERT_LE(image.size(), bench->rom().size());
        std::copy(image.begin(), image.end(), bench->rom().begin());
    }

    // Writes the image to disk and makes it the command's file. file_name is a bare pointer, so
    // its text has to live in file_name_storage; the next put_file or target replaces both.
    std::string put_file(const std::string& name, const Image& image)
    {
        std::string path = dir / name;
        test::write_bytes(path, image);
        file_name_storage = path;
        file_name = file_name_storage.c_str();
        return path;
    }

    // Only names a file for the command to create. Nothing is made on disk, so a test can check
    // afterwards whether the command made it.
    std::string target(const std::string& name)
    {
        file_name_storage = dir / name;
        file_name = file_name_storage.c_str();
        return file_name_storage;
    }

    // The first size bytes of the cartridge, for comparing with an image; size must not exceed the
    // ROM, as it is not checked here.
    Image rom_prefix(size_t size) const
    {
        return Image(bench->rom().begin(), bench->rom().begin() + static_cast<long>(size));
    }

    // Files in memory in place of the disk's, for the rest of the test.
    test::FakeFiles& fake_files()
    {
        fake = std::make_unique<test::FakeFiles>();
        return *fake;
    }

    std::unique_ptr<test::StartedBench> started;
    // Null until start has run, and set anew by each start because the earlier bench is destroyed
    // there.
    test::SimBench* bench = nullptr;
    std::unique_ptr<test::FakeFiles> fake;
    test::TempDir dir;
    std::string file_name_storage;
    int fds_before = 0;
};

struct WriteCase {
    const char* name;
    sim::Config config;
    ImageSpec spec;
    bool verify_after;  // also run "-v" with the same file afterwards
};

// Lets the test framework show a failing case by its name instead of dumping the bytes of the
// structure.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class RomWriteTest : public RomCartTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RomWriteTest, WritesEveryBankThenVerifiesThemAgain)
{
    const WriteCase& c = GetParam();
    start(c.config);
    bool is_mx = c.config.flash == sim::Flash::mx16;
    // What the chip held before: the Winbond chip reprograms whole pages,
    // the Macronix chip must be erased first or its bits would only clear.
    Image before = test::make_image({.size = static_cast<uint32_t>(bench->rom().size()), .seed = 99});
    put_on_cart(before);

    Image image = test::make_image(c.spec);
    put_file("game.gb", image);
    unsigned banks = static_cast<unsigned>(image.size() / bank_bytes);

    // A value that is neither success (0) nor failure (0xFF), so the check below also shows that
    // the command returned a status. Tests that expect a failure start from 0 for the same reason.
    uint8_t status = 0xEE;
    std::string out = test::capture(write_cart_from_file, status);
    EXPECT_EQ(status, 0);
    // Each bank is written and checked in turn, then a second pass checks them all again. A 32 KB
    // image on the Winbond chip gives "wvwv", "write cart ok", "vv" and "verify cart ok"; the
    // Macronix chip adds "erase ok" before the title.
    EXPECT_EQ(out, "file length= " + std::to_string(image.size()) + "\n" + (is_mx ? "erase ok\n" : "") +
                       "Game Name = TESTIMAGE\n" + repeat("wv", banks) + "write cart ok\n" +
                       repeat("v", banks) + "verify cart ok\n");
    // The commands leave the bank count of the file here: 2 for 32 KB, 128 for 2 MB.
    EXPECT_EQ(num_page, banks);
    EXPECT_EQ(mbc1_exp, 0) << "writing never switches to the MBC1 bank scheme";
    EXPECT_TRUE(rom_prefix(image.size()) == image) << "the flash does not hold the image";
    // The rest of the chip tells the two families apart: the Macronix erase clears the whole chip
    // to 0xFF, while the Winbond chip keeps the old bytes wherever no page was written.
    for (size_t k = image.size(); k < bench->rom().size(); k++) {
        uint8_t expected = is_mx ? 0xFF : before[k];
        ASSERT_EQ(bench->rom()[k], expected) << "flash byte " << k << " beyond the image";
    }

    // file_name still points at the image, so the verify runs on what the write left behind, both
    // on the cartridge and in the globals.
    if (c.verify_after) {
        out = test::capture(verify_cart_from_file, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, "file length= " + std::to_string(image.size()) + "\nGame Name = TESTIMAGE\n" +
                           repeat("v", banks) + "verify cart ok\n");
    }
}

// The header's size code stands for 32 KB shifted left by it: code 4 is 512 KB, 6 is 2 MB. Those
// two images fill their chips completely, so only the smaller ones exercise the check of the bytes
// beyond the image.
INSTANTIATE_TEST_SUITE_P(
    Families, RomWriteTest,
    ::testing::Values(
        WriteCase{"winbond_32k", winbond(), {}, true},
        WriteCase{"winbond_512k", winbond(), {.size = 512 * kb, .type = 0x1B, .rom_code = 4}, true},
        WriteCase{"macronix_32k", macronix(), {}, true},
        WriteCase{"macronix_2m", macronix(), {.size = 2048 * kb, .type = 0x19, .rom_code = 6}, false},
        WriteCase{"macronix_mbc1_1m", macronix(), {.size = 1024 * kb, .type = 0x01, .rom_code = 5}, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct LimitCase {
    const char* name;
    sim::Config config;
    uint32_t size;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class RomSizeLimitTest : public RomCartTest, public ::testing::WithParamInterface<LimitCase> {};

// An image over the chip's size is refused before anything is erased or
// written, by the write and by the verify alike.
TEST_P(RomSizeLimitTest, RefusedBeforeTheCardIsTouched)
{
    const LimitCase& c = GetParam();
    start(c.config);
    Image before = test::make_image({.size = static_cast<uint32_t>(bench->rom().size()), .seed = 5});
    put_on_cart(before);
    // The size code plays no part here: the expected text ends before the "Game Name" line, so the
    // refusal comes from the file's length alone.
    put_file("big.gb", test::make_image({.size = c.size, .rom_code = 6}));
    std::string expected = "file length= " + std::to_string(c.size) + "\nfilesize error!\a\n";

    for (auto command : {write_cart_from_file, verify_cart_from_file}) {
        uint8_t status = 0;
        EXPECT_EQ(test::capture(command, status), expected);
        EXPECT_EQ(status, 0xFF);
    }
    // Compared once after both commands and over the whole chip, so an erase or a single written
    // page by either of them would show.
    EXPECT_TRUE(bench->rom() == before) << "the flash changed";
}

// 544 KB is one 32 KB step over the Winbond chip's 512 KB, and 2 MB plus 32 KB is the same step
// over the Macronix chip. The last case shows that a card without a flash chip is held to 2 MB as
// well.
INSTANTIATE_TEST_SUITE_P(Chips, RomSizeLimitTest,
                         ::testing::Values(LimitCase{"winbond_544k", winbond(), 544 * kb},
                                           LimitCase{"winbond_2m", winbond(), 2048 * kb},
                                           LimitCase{"macronix_2m_32k", macronix(), 2048 * kb + 32 * kb},
                                           LimitCase{"no_flash_2m_32k",
                                                     mask_cart(sim::Mapper::mbc5, 2048 * kb, 32 * kb),
                                                     2048 * kb + 32 * kb}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The limits are 32 and 128 banks of 16 KB. The second start also shows that the limit follows the
// newly found chip instead of staying at the earlier, smaller one.
TEST_F(RomCartTest, WinbondTakesExactlyHalfAMegabyteAndMacronixTwo)
{
    start(winbond());
    EXPECT_EQ(maxfilesize, 0x80000u);
    start(macronix());
    EXPECT_EQ(maxfilesize, 0x200000u);
}

struct BadBankCase {
    const char* name;
    sim::Config config;
    int64_t unit;  // a programming unit inside bank 10
    const char* retry_message;
};

void PrintTo(const BadBankCase& c, std::ostream* os) { *os << c.name; }

class RomBadBankTest : public RomCartTest, public ::testing::WithParamInterface<BadBankCase> {};

TEST_P(RomBadBankTest, ProgramFailureStopsTheWriteAtThatBank)
{
    // A copy, because the faults are filled in here and the parameter itself is const.
    BadBankCase c = GetParam();
    c.config.faults.bad_page = c.unit;
    // With -1 the fault does not wear off, so the retry of the unit fails too and the command has
    // to give up.
    c.config.faults.bad_page_attempts = -1;
    start(c.config);
    Image image = test::make_image({.size = 256 * kb, .type = 0x19, .rom_code = 3});
    put_file("game.gb", image);

    uint8_t status = 0;
    std::string out = test::capture(write_cart_from_file, status);
    EXPECT_EQ(status, 0xFF);
    bool is_mx = c.config.flash == sim::Flash::mx16;
    // Banks 0 to 9 give "wv" each. Bank 10 gets its "w" but no "v", then the retry message, and
    // the bank number is printed in hexadecimal, hence "a". The remaining five of the file's 16
    // banks are not tried.
    EXPECT_EQ(out, "file length= 262144\n" + std::string(is_mx ? "erase ok\n" : "") +
                       "Game Name = TESTIMAGE\n" + repeat("wv", 10) + "w" + c.retry_message +
                       "write cart error at bank=a\n");
    // Only the banks finished before the failure are promised; what bank 10 holds after a failed
    // unit is left open.
    EXPECT_TRUE(rom_prefix(10 * bank_bytes) == Image(image.begin(), image.begin() + 10 * bank_bytes));
}

// The unit is counted from the start of the chip. The Winbond case has 64 units of 256 bytes in a
// bank, so unit 645 lies at 0x28500; the Macronix case has 128 units of 128 bytes, so unit 1291
// lies at 0x28580. Bank 10 starts at 0x28000.
INSTANTIATE_TEST_SUITE_P(
    Families, RomBadBankTest,
    ::testing::Values(BadBankCase{"winbond", winbond(), 10 * 64 + 5, "retry write error!!!\a\n"},
                      BadBankCase{"macronix", macronix(), 10 * 128 + 11, "retry write error!!!\n"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(RomCartTest, MacronixEraseFailureWritesNothing)
{
    sim::Config config = macronix();
    config.faults.mx_erase_fail = true;
    start(config);
    put_file("game.gb", test::make_image({}));
    uint8_t status = 0;
    std::string out = test::capture(write_cart_from_file, status);
    EXPECT_EQ(status, 0xFF);
    // The erase comes before the title is printed and before any bank, so neither "Game Name" nor
    // a "w" may appear.
    EXPECT_EQ(out, "file length= 32768\nFail in erase!!!\a\nerase error!!!\a\n");
}

// The file matches the cartridge in banks 0 to 2 and in bank 3 up to 0x122.
TEST_F(RomCartTest, VerifyReportsTheFirstDifferingBankAndStops)
{
    // Both port modes have to find the same first difference. Each start makes a new bench, so the
    // image is put on the cartridge again every time round.
    for (uint8_t type : {spp, epp}) {
        SCOPED_TRACE(type == spp ? "SPP" : "EPP");
        start(winbond(), type);
        Image on_cart = test::make_image({.size = 128 * kb, .type = 0x01, .rom_code = 2});
        put_on_cart(on_cart);
        Image file = on_cart;
        // Inverting every byte from here on makes each of them differ, so the first difference is
        // exactly at 3 * 0x4000 + 0x123 = 0xC123, the address in the message.
        for (size_t k = 3 * bank_bytes + 0x123; k < file.size(); k++)
            file[k] = static_cast<uint8_t>(~file[k]);
        put_file("other.gb", file);

        uint8_t status = 0;
        std::string out = test::capture(verify_cart_from_file, status);
        EXPECT_EQ(status, 0xFF);
        // The fourth "v" belongs to bank 3: the mark is printed before the comparison reports its
        // result. Banks 4 to 7 are not compared.
        EXPECT_EQ(out,
                  "file length= 131072\nGame Name = TESTIMAGE\nvvvv error at c123!\a\n"
                  "verify cart error at bank=3\n");
    }
}

// No put_file or target is called, so file_name is as reset_state left it. Both commands must stop
// there, before a file length is printed.
TEST_F(RomCartTest, VerifyWithoutFileName)
{
    start(winbond());
    uint8_t status = 0;
    EXPECT_EQ(test::capture(verify_cart_from_file, status), "file not found!\a\n");
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(test::capture(write_cart_from_file, status), "file not found!\a\n");
    EXPECT_EQ(status, 0xFF);
}

// A file that shrinks after its size was taken fails in the bank that is no
// longer there, and is closed once.
TEST_F(RomCartTest, FileShrinkingDuringTheWrite)
{
    start(macronix());
    test::FakeFiles& files = fake_files();
    files.put("game.gb", test::make_image({.size = 128 * kb, .rom_code = 2}));
    // The cut happens after the first open. The expected text still gives the old length of
    // 131072, so the command sets out to write eight banks of which only three can be read.
    files.after(test::FakeFiles::Op::open, 1, [&] { files.resize("game.gb", 3 * bank_bytes); });
    file_name = "game.gb";

    uint8_t status = 0;
    std::string out = test::capture(write_cart_from_file, status);
    EXPECT_EQ(status, 0xFF);
    // Banks 0 to 2 are written and checked. Bank 3 fails while it is read from the file, ahead of
    // its "w", so nothing of it goes to the flash.
    EXPECT_EQ(
        out,
        "file length= 131072\nerase ok\nGame Name = TESTIMAGE\nwvwvwvread error!!!\a\nload file error\n");
    // Files in memory use no descriptors, so the count in TearDown cannot see one left open; the
    // fake has to be asked.
    EXPECT_EQ(files.open_count(), 0u);
    EXPECT_EQ(files.log.back(), "close game.gb");
}

TEST_F(RomCartTest, FileShrinkingDuringTheVerify)
{
    start(winbond());
    Image image = test::make_image({.size = 128 * kb, .rom_code = 2});
    put_on_cart(image);
    test::FakeFiles& files = fake_files();
    files.put("game.gb", image);
    files.after(test::FakeFiles::Op::open, 1, [&] { files.resize("game.gb", 2 * bank_bytes); });
    file_name = "game.gb";

    uint8_t status = 0;
    std::string out = test::capture(verify_cart_from_file, status);
    EXPECT_EQ(status, 0xFF);
    // Two banks are left in the file and two marks appear: a bank that cannot be read gets no "v",
    // unlike one that is read and differs.
    EXPECT_EQ(out, "file length= 131072\nGame Name = TESTIMAGE\nvvread error!!!\a\nload file error\n");
    EXPECT_EQ(files.open_count(), 0u);
}

// The write pass reads on through its open file after the name has gone;
// the verify pass opens the file again by name: gone, it is an open error.
TEST_F(RomCartTest, FileGoneBeforeTheVerifyPass)
{
    start(winbond());
    Image image = test::make_image({.size = 64 * kb, .rom_code = 1});
    test::FakeFiles& files = fake_files();
    files.put("game.gb", image);
    files.after(test::FakeFiles::Op::open, 1, [&] { files.remove("game.gb"); });
    file_name = "game.gb";

    uint8_t status = 0;
    std::string out = test::capture(write_cart_from_file, status);
    EXPECT_EQ(status, 0xFF);
    // Four "wv" pairs for 64 KB, followed directly by "write cart ok", since no line break comes
    // between them. The status is a failure although the flash holds the complete image.
    EXPECT_EQ(out, "file length= 65536\nGame Name = TESTIMAGE\nwvwvwvwvwrite cart ok\nopen error !!!\a\n");
    EXPECT_TRUE(rom_prefix(image.size()) == image);
    EXPECT_EQ(files.open_count(), 0u);
}

struct MaskCase {
    const char* name;
    sim::Config config;
    ImageSpec spec;
    std::string header_report;
    // The value expected in mbc1_exp after each command: 1 for the MBC1 cartridges here, 0 for the
    // others.
    uint8_t expanded;
    uint8_t port_type;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class RomMaskRomTest : public RomCartTest, public ::testing::WithParamInterface<MaskCase> {};

// A mask-ROM cartridge: the backup reads as many banks as its header says
// and gives back the image; verifying against the image passes.
TEST_P(RomMaskRomTest, BackupEqualsTheImageAndVerifies)
{
    const MaskCase& c = GetParam();
    start(c.config, c.port_type);
    // No flash chip was identified. That is why "-ba" copies the same number of banks as "-b"
    // below: there is no chip size to go by.
    ASSERT_EQ(eeprom_type, 0);
    Image image = test::make_image(c.spec);
    put_on_cart(image);
    unsigned banks = static_cast<unsigned>(image.size() / bank_bytes);

    for (uint8_t code : {cmd_backup, cmd_backup_all}) {
        SCOPED_TRACE(code == cmd_backup ? "-b" : "-ba");
        // Each command is a run of its own on the powered card.
        next_run();
        // The backup command reads this global to tell "-b" from "-ba".
        cmd = code;
        std::string path = target(code == cmd_backup ? "backup.gb" : "backup_all.gb");
        uint8_t status = 0xEE;
        std::string out = test::capture(backup, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, c.header_report + repeat("rv.", banks) + "Backup Rom success\n");
        EXPECT_EQ(mbc1_exp, c.expanded);
        EXPECT_TRUE(test::read_bytes(path) == image) << "the backup differs from the cartridge";
    }

    // Verifying is a run of its own too, so it has to arrive at the right bank scheme without a
    // backup just before it.
    next_run();
    put_file("game.gb", image);
    uint8_t status = 0xEE;
    std::string out = test::capture(verify_cart_from_file, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "file length= " + std::to_string(image.size()) + "\nGame Name = TESTIMAGE\n" +
                       repeat("v", banks) + "verify cart ok\n");
    EXPECT_EQ(mbc1_exp, c.expanded);
}

// The report follows the header, not the hardware: mbc1_1m has 8 KB of RAM on the card but a
// header that says none. The MBC1 images have 64 and 128 banks, more than the mapper's five-bit
// bank register can number, which makes them the cases for the expanded scheme.
INSTANTIATE_TEST_SUITE_P(
    Cartridges, RomMaskRomTest,
    ::testing::Values(MaskCase{"rom_only_32k",
                               mask_cart(sim::Mapper::none, 32 * kb, 0),
                               {},
                               report("Cartridge type(0) = ROM only\n",
                                      "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n"),
                               0,
                               spp},
                      MaskCase{"mbc1_1m",
                               mask_cart(sim::Mapper::mbc1, 1024 * kb, 8 * kb),
                               {.size = 1024 * kb, .type = 0x01, .rom_code = 5},
                               report("Cartridge type(1) = ROM+MBC1\n",
                                      "Rom size(5) = 8MBit = 1MB = 64 banks\n", "Ram size(0) = None\n"),
                               1,
                               epp},
                      MaskCase{"mbc1_2m",
                               mask_cart(sim::Mapper::mbc1, 2048 * kb, 8 * kb),
                               {.size = 2048 * kb, .type = 0x03, .rom_code = 6, .ram_code = 2},
                               report("Cartridge type(3) = ROM+MBC1+RAM+BATTERY\n",
                                      "Rom size(6) = 16MBit = 2MB = 128 banks\n",
                                      "Ram size(2) = 64kBit = 8kB = 1 bank\n"),
                               1,
                               epp},
                      // The MBC2 takes its bank number at 0x2100: at 0x2000
                      // every bank from 1 on would read as bank 1.
                      MaskCase{"mbc2_256k",
                               mask_cart(sim::Mapper::mbc2, 256 * kb, 512),
                               {.size = 256 * kb, .type = 0x06, .rom_code = 3},
                               report("Cartridge type(6) = ROM+MBC2+BATTERY\n",
                                      "Rom size(3) = 2MBit = 256kB = 16 banks\n", "Ram size(0) = None\n"),
                               0,
                               epp},
                      MaskCase{"mbc2_128k_without_battery",
                               mask_cart(sim::Mapper::mbc2, 128 * kb, 512),
                               {.size = 128 * kb, .type = 0x05, .rom_code = 2},
                               report("Cartridge type(5) = ROM+MBC\n",
                                      "Rom size(2) = 1MBit = 128kB = 8 banks\n", "Ram size(0) = None\n"),
                               0,
                               spp}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct CountCase {
    const char* name;
    sim::Config config;
    uint8_t command;
    // How many banks the backup must copy, which can be more than the header report names.
    unsigned banks;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class RomBackupCountTest : public RomCartTest, public ::testing::WithParamInterface<CountCase> {};

// The header says 128 KB; "-ba" takes the whole flash chip instead.
TEST_P(RomBackupCountTest, BanksCopied)
{
    const CountCase& c = GetParam();
    start(c.config);
    Image whole =
        test::make_image({.size = static_cast<uint32_t>(bench->rom().size()), .type = 0x1B, .rom_code = 2});
    put_on_cart(whole);
    cmd = c.command;
    std::string path = target("backup.gb");

    uint8_t status = 0xEE;
    std::string out = test::capture(backup, status);
    EXPECT_EQ(status, 0);
    // The report names 8 banks in every case, even where 32 or 128 are copied: "-ba" changes the
    // count, not what is printed about the header.
    EXPECT_EQ(out, report("Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n",
                          "Rom size(2) = 1MBit = 128kB = 8 banks\n", "Ram size(0) = None\n") +
                       repeat("rv.", c.banks) + "Backup Rom success\n");
    // Comparing whole images also checks the file's length, so a bank too many or too few fails
    // here.
    EXPECT_TRUE(test::read_bytes(path) == rom_prefix(c.banks * bank_bytes));
}

// The whole chips are 512 KB / 16 KB = 32 and 2 MB / 16 KB = 128 banks. Without a flash chip "-ba"
// falls back to the header's 8 banks, although this ROM holds 32.
INSTANTIATE_TEST_SUITE_P(Chips, RomBackupCountTest,
                         ::testing::Values(CountCase{"winbond_whole", winbond(), cmd_backup_all, 32},
                                           CountCase{"winbond_header", winbond(), cmd_backup, 8},
                                           CountCase{"macronix_whole", macronix(), cmd_backup_all, 128},
                                           CountCase{"macronix_header", macronix(), cmd_backup, 8},
                                           CountCase{"no_flash_whole",
                                                     mask_cart(sim::Mapper::mbc5, 512 * kb, 32 * kb),
                                                     cmd_backup_all, 8}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Bit 0 of byte 0x4010 reads inverted on every second read: the two reads of
// bank 1 differ, the bank is marked and saved as first read.
TEST_F(RomCartTest, UnstableBankIsMarkedAndTheBackupGoesOn)
{
    sim::Config config = winbond();
    config.faults.flaky_rom_byte = 0x4010;
    start(config);
    Image image = test::make_image({.size = 64 * kb, .rom_code = 1});
    put_on_cart(image);
    cmd = cmd_backup;
    std::string path = target("backup.gb");

    uint8_t status = 0xEE;
    std::string out = test::capture(backup, status);
    // Two reads that differ do not fail the command; only the printed text tells the user about
    // the doubtful bank.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, report("Cartridge type(0) = ROM only\n", "Rom size(1) = 512kBit = 64kB = 4 banks\n",
                          "Ram size(0) = None\n") +
                       "rv.rv error at 4010!\a\nX.rv.rv.Backup Rom success\n");
    EXPECT_TRUE(test::read_bytes(path) == image);
}

TEST_F(RomCartTest, ErasedFlashIsNotBackedUp)
{
    start(macronix());
    cmd = cmd_backup_all;
    std::string kept = target("existing.gb");
    // An earlier backup under the same name has to survive, so the target must not be opened for
    // writing until the header has been accepted.
    test::write_bytes(kept, Image(100, 0x42));

    uint8_t status = 0;
    std::string out = test::capture(backup, status);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(out, "checking rom information...\nno GB data present!\a\n" + test::erased_header_dump +
                       test::erased_header_dump);
    EXPECT_EQ(header_ok, 0);
    EXPECT_TRUE(test::read_bytes(kept) == Image(100, 0x42));

    // The same refusal with a name not yet in use: no empty file may be left behind.
    std::string fresh = target("fresh.gb");
    out = test::capture(backup, status);
    EXPECT_EQ(status, 0xFF);
    EXPECT_FALSE(test::file_exists(fresh));
}

TEST_F(RomCartTest, RomSizeCodeSevenStopsTheBackupAfterOneDump)
{
    start(mask_cart(sim::Mapper::mbc5, 512 * kb, 32 * kb));
    Image image = test::make_image({.size = 512 * kb, .type = 0x19, .rom_code = 7});
    put_on_cart(image);
    cmd = cmd_backup;
    std::string path = target("backup.gb");

    uint8_t status = 0;
    std::string out = test::capture(backup, status);
    EXPECT_EQ(status, 0xFF);

    // The expected dump is made by the program's own disp_buffer from the 0x50 header bytes at
    // 0x100 to 0x14F. This overwrites the shared buffer, so it has to come after the backup's
    // output has been captured.
    std::memcpy(mix.buffer, image.data() + 0x100, 0x50);
    test::begin_capture();
    disp_buffer(80);
    std::string dump = test::end_capture();
    EXPECT_EQ(out,
              "checking rom information...\nGame Name = TESTIMAGE\nCartridge type(25) = ROM+MBC5\n"
              "Rom size error!!! (7)\n" +
                  dump);
    // The unsupported code stays in the global as it was read from the header.
    EXPECT_EQ(rom_size, 7);
    EXPECT_FALSE(test::file_exists(path));
}

TEST_F(RomCartTest, BackupFileThatCannotBeCreated)
{
    start(winbond());
    put_on_cart(test::make_image({}));
    cmd = cmd_backup;
    test::write_bytes(dir / "plain", Image(10, 1));
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    // The header is read and reported before the target is opened, so each bad path gives the full
    // report first and the open error after it.
    const std::string expected = report("Cartridge type(0) = ROM only\n",
                                        "Rom size(0) = 256kBit = 32kB = 2 banks\n", "Ram size(0) = None\n") +
                                 "open error !!!\a\n";

    // Three ways for the open to fail: the directory does not exist, a plain file stands where a
    // directory is needed, and the target is itself a directory.
    const std::string paths[] = {dir / "missing/backup.gb", dir / "plain/backup.gb", dir / "folder"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        file_name = path.c_str();
        uint8_t status = 0;
        EXPECT_EQ(test::capture(backup, status), expected);
        EXPECT_EQ(status, 0xFF);
    }
    EXPECT_FALSE(test::file_exists(dir / "missing"));
    EXPECT_TRUE(test::read_bytes(dir / "plain") == Image(10, 1));

    // A backup without a name ends in the same open error as a bad path, whereas the write and
    // verify commands answer "file not found!".
    file_name = nullptr;
    uint8_t status = 0;
    EXPECT_EQ(test::capture(backup, status), expected);
    EXPECT_EQ(status, 0xFF);
}

// The disk fills while bank 5 is written: the file keeps banks 0 to 4 and
// the part of bank 5 that fitted.
TEST_F(RomCartTest, DiskFullDuringTheBackup)
{
    start(winbond());
    Image image = test::make_image({.size = 512 * kb, .type = 0x1B, .rom_code = 4});
    put_on_cart(image);
    cmd = cmd_backup;
    test::FakeFiles& files = fake_files();
    file_name = "backup.gb";
    // 5 * 16384 + 1000 = 82920 bytes: five banks fit, and the write of the sixth stops after 1000
    // bytes.
    const uint64_t room = 5 * bank_bytes + 1000;
    files.disk_room = room;

    uint8_t status = 0;
    std::string out = test::capture(backup, status);
    EXPECT_EQ(status, 0xFF);
    // The dot follows a bank's successful write, so bank 5 shows "rv" without one before the
    // error.
    EXPECT_EQ(out, report("Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n",
                          "Rom size(4) = 4MBit = 512kB = 32 banks\n", "Ram size(0) = None\n") +
                       repeat("rv.", 5) + "rvBackup Error!!!\a\n");
    EXPECT_FALSE(files.exists("backup.gb")) << "a failed backup takes no name";
    Image written = files.dropped("backup.gb");
    ASSERT_EQ(written.size(), room);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), image.begin()));
    EXPECT_EQ(files.open_count(), 0u);
}

// Each bank reaches the file as one write of 16 KB, and the file is closed
// once at the end.
TEST_F(RomCartTest, BackupWritesOneRequestPerBank)
{
    start(winbond());
    put_on_cart(test::make_image({.size = 64 * kb, .rom_code = 1}));
    cmd = cmd_backup;
    test::FakeFiles& files = fake_files();
    file_name = "backup.gb";

    uint8_t status = 0xEE;
    test::capture(backup, status);
    EXPECT_EQ(status, 0);
    // 64 KB make four writes, and nothing else touches the file between open and close. The exact
    // list also rules out a second close.
    EXPECT_EQ(files.log,
              (std::vector<std::string>{"open w+b backup.gb", "write 16384: 16384", "write 16384: 16384",
                                        "write 16384: 16384", "write 16384: 16384", "close backup.gb"}));
}

// The header of a cartridge is read with single-byte reads in bank 0.
TEST_F(RomCartTest, CartridgeHeaderCheckSetsTheHeaderValues)
{
    start(mask_cart(sim::Mapper::mbc1, 2048 * kb, 8 * kb));
    Image image = test::make_image({.size = 2048 * kb, .type = 0x02, .rom_code = 6, .ram_code = 2});
    put_on_cart(image);
    test::begin_capture();
    // Called directly, outside any command, with no file set: the values checked below can only
    // come from the cartridge.
    uint8_t status = check_header(1);
    std::string out = test::end_capture();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, report("Cartridge type(2) = ROM+MBC1+RAM\n", "Rom size(6) = 16MBit = 2MB = 128 banks\n",
                          "Ram size(2) = 64kBit = 8kB = 1 bank\n"));
    EXPECT_EQ(0, std::memcmp(mix.buffer, image.data() + 0x100, 0x50));
    EXPECT_EQ(header_ok, 1);
    EXPECT_EQ(cart_type, 2);
    EXPECT_EQ(rom_size, 6);
    EXPECT_EQ(ram_size, 2);
    // Already set by the header check, for type 2 with size code 6, so a command that follows
    // finds the bank scheme chosen.
    EXPECT_EQ(mbc1_exp, 1);
    // The checksum is stored high byte first: bytes 0x12 and 0x34 would give 0x1234.
    EXPECT_EQ(gcrc, image[0x14E] * 256 + image[0x14F]);
}

}  // namespace
