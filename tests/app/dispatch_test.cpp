#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/state.h"
#include "sim/machine.h"
#include "tests/support/benches.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"

namespace {

struct RunCase {
    const char* name;
    sim::Flash flash;
    uint8_t code;
    uint8_t camera = 0;  // pocket_camera as "-lsc"/"-bsc" leave it
    uint8_t status;
    std::string out;
    bool whole = true;  // out is the whole output, not its start
    uint8_t eeprom;
    uint32_t limit;  // maxfilesize
    uint16_t banks;  // bank_size; 0 when the command runs before SetSramBank
};

const std::string& not_present = test::no_flash;

const RunCase run_cases[] = {
    {.name = "mx16_id",
     .flash = sim::Flash::mx16,
     .code = 'i',
     .status = 0,
     .out = "Manufacturer Code : c2\nDevice Code : f1\nFirst 16k protection Code : ",
     .whole = false,
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "win4_id",
     .flash = sim::Flash::win4,
     .code = 'i',
     .status = 0,
     .out = test::winbond_codes,
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 4},
    {.name = "win4_camera_id",
     .flash = sim::Flash::win4,
     .code = 'i',
     .camera = 1,
     .status = 0,
     .out = "Manufacturer Code : da\n",
     .whole = false,
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 16},
    {.name = "none_id",
     .flash = sim::Flash::none,
     .code = 'i',
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_erase",
     .flash = sim::Flash::none,
     .code = 'e',
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_write",
     .flash = sim::Flash::none,
     .code = 'w',
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_test",
     .flash = sim::Flash::none,
     .code = 't',
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_test_write",
     .flash = sim::Flash::none,
     .code = 'T',
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_test_all",
     .flash = sim::Flash::none,
     .code = 'A',
     .camera = 1,
     .status = 1,
     .out = not_present,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 16},
    {.name = "none_save_all",
     .flash = sim::Flash::none,
     .code = 'R',
     .status = 0xFF,
     .out = "open error !!!\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_camera_save_all",
     .flash = sim::Flash::none,
     .code = 'R',
     .camera = 1,
     .status = 0xFF,
     .out = "open error !!!\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 16},
    {.name = "none_load_all",
     .flash = sim::Flash::none,
     .code = 'L',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_load_bank",
     .flash = sim::Flash::none,
     .code = 'l',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "none_save_bank",
     .flash = sim::Flash::none,
     .code = 'r',
     .status = 0xFF,
     .out = "open error !!!\a\nwrite file 64kbits error\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
    {.name = "mx16_save_all",
     .flash = sim::Flash::mx16,
     .code = 'R',
     .status = 0xFF,
     .out = "open error !!!\a\n",
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "mx16_load_bank",
     .flash = sim::Flash::mx16,
     .code = 'l',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "mx16_write",
     .flash = sim::Flash::mx16,
     .code = 'w',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "win4_test_all",
     .flash = sim::Flash::win4,
     .code = 'A',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 4},
    {.name = "mx16_verify",
     .flash = sim::Flash::mx16,
     .code = 'v',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 0},
    {.name = "none_verify",
     .flash = sim::Flash::none,
     .code = 'v',
     .status = 0xFF,
     .out = "file not found!\a\n",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 0},
    {.name = "none_backup_blank_header",
     .flash = sim::Flash::none,
     .code = 'b',
     .status = 0xFF,
     .out = "checking rom information...\nno GB data present!\a\n",
     .whole = false,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 0},
    {.name = "win4_backup_all_blank_header",
     .flash = sim::Flash::win4,
     .code = 'B',
     .status = 0xFF,
     .out = "checking rom information...\nno GB data present!\a\n",
     .whole = false,
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 0},
    {.name = "mx16_no_entry",
     .flash = sim::Flash::mx16,
     .code = 'x',
     .status = 0,
     .out = "",
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "none_no_entry",
     .flash = sim::Flash::none,
     .code = 'x',
     .status = 0,
     .out = "",
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 4},
};

// The flash cartridges, and a mask-ROM MBC5 cartridge without a chip.
sim::Config bench_for(sim::Flash flash)
{
    if (flash == sim::Flash::none) return test::mask_cart(sim::Mapper::mbc5, 512 * test::kb, 32 * test::kb);
    return test::flash_cart(flash);
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Dispatch : public testing::TestWithParam<RunCase> {};

// The card as the start-up leaves it: found in EPP mode, then init_port.
TEST_P(Dispatch, RunsTheCommandOfTheRowTheFlashProbeSelects)
{
    const RunCase& c = GetParam();
    test::StartedBench started(bench_for(c.flash), test::epp, test::Stage::card_open, c.camera);
    cmd = c.code;

    test::begin_capture();
    detect_flash();
    const uint8_t status = dispatch();
    const std::string out = test::end_capture();

    EXPECT_EQ(status, c.status);
    if (c.whole)
        EXPECT_EQ(out, c.out);
    else
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    EXPECT_EQ(eeprom_type, c.eeprom);
    EXPECT_EQ(maxfilesize, c.limit);
    EXPECT_EQ(bank_size, c.banks);
    EXPECT_EQ(fptr, nullptr) << "no file is left open";
}

INSTANTIATE_TEST_SUITE_P(Cases, Dispatch, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

// A Game Boy image with a correct header and global checksum.
std::vector<uint8_t> make_image(uint32_t size, const char* title, uint8_t rom_code)
{
    return test::make_image({.size = size, .rom_code = rom_code, .title = title});
}

class CheckRomFile : public testing::Test {
protected:
    void SetUp() override { reset_state(); }

    void save(const std::vector<uint8_t>& bytes)
    {
        path_ = dir_ / "game.gb";
        test::write_bytes(path_, bytes);
        file_name = path_.c_str();
    }
    uint8_t check(std::string& out)
    {
        test::begin_capture();
        const uint8_t status = check_rom_file();
        out = test::end_capture();
        return status;
    }

    test::TempDir dir_;
    std::string path_;
};

const std::string header_report_32k =
    "file length= 32768\n"
    "checking rom information...\n"
    "Game Name = CHECKME\n"
    "Cartridge type(0) = ROM only\n"
    "Rom size(0) = 256kBit = 32kB = 2 banks\n"
    "Ram size(0) = None\n";

TEST_F(CheckRomFile, GoodImagePassesSilentlyAfterTheHeaderReport)
{
    save(make_image(0x8000, "CHECKME", 0));
    std::string out;
    EXPECT_EQ(check(out), 0);
    EXPECT_EQ(out, header_report_32k);
    EXPECT_EQ(fptr, nullptr);
}

TEST_F(CheckRomFile, WrongGlobalChecksumOnlyWarns)
{
    std::vector<uint8_t> image = make_image(0x8000, "CHECKME", 0);
    const uint16_t stored = static_cast<uint16_t>(image[0x14E] << 8 | image[0x14F]);
    image[0x7FFF] = static_cast<uint8_t>(image[0x7FFF] + 1);
    save(image);
    std::string out;
    EXPECT_EQ(check(out), 0);
    char line[80];
    std::snprintf(line, sizeof line, "Error Checksum($%x), Correct Checksum($%x)\a\n", stored,
                  static_cast<uint16_t>(stored + 1));
    EXPECT_EQ(out, header_report_32k + line);
}

TEST_F(CheckRomFile, TheSizeLimitIsTwoMegabytesBeforeFlashDetection)
{
    save(make_image(0x200000, "BIG", 6));
    std::string out;
    EXPECT_EQ(check(out), 0);
    EXPECT_NE(out.find("Rom size(6) = 16MBit = 2MB = 128 banks\n"), std::string::npos) << out;

    save(make_image(0x208000, "BIG", 6));
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file length= 2129920\nfilesize error!\a\n");
}

TEST_F(CheckRomFile, HeaderThatDoesNotPassGives0xFF)
{
    std::vector<uint8_t> image = make_image(0x8000, "CHECKME", 0);
    image[0x133] ^= 0x01;
    save(image);
    std::string out;
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out.rfind("file length= 32768\nchecking rom information...\nno GB data present!\a\n", 0), 0u)
        << out;
    EXPECT_EQ(out.find("Game Name"), std::string::npos);

    save(make_image(0x8000, "CHECKME", 7));
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_NE(out.find("Rom size error!!! (7)\n"), std::string::npos) << out;
}

TEST_F(CheckRomFile, MissingFileOrNoFileName)
{
    std::string out;
    path_ = dir_ / "absent.gb";
    file_name = path_.c_str();
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file not found!\a\n");

    file_name = nullptr;
    EXPECT_EQ(check(out), 0xFF);
    EXPECT_EQ(out, "file not found!\a\n");
}

}  // namespace
