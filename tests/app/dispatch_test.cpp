/*
 * Runs command codes through the flash probe and the dispatcher on simulated cartridges and
 * compares the outcome with a table. Each case starts a bench, puts its code in cmd, calls
 * detect_flash and then dispatch, and captures what both print. The probe has to come first, since
 * the chip it finds decides which commands can run and how many SRAM banks are assumed. Besides
 * status and output, the cases check the shared state left behind: chip type, file size limit,
 * bank count and a closed file.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "common/state.h"
#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"

namespace {

// One cartridge, one command code and the state expected afterwards. The rows carry no file name,
// so commands that need a file are expected to stop at the look-up or the open.
struct RunCase {
    const char* name;
    sim::Flash flash;
    uint8_t code;
    uint8_t camera = 0;  // pocket_camera as "-lsc"/"-bsc" leave it
    // In these rows 1 goes with a flash command on a cartridge without a chip, 0xFF with a command
    // that started and failed, and 0 also with a code that has no row.
    uint8_t status;
    std::string out;
    bool whole = true;  // out is the whole output, not its start
    // eeprom_type after the probe: 4 or 16 for the two chips used here, 0 when none answers.
    uint8_t eeprom;
    uint32_t limit;  // maxfilesize
    uint16_t banks;  // bank_size; 0 when the command runs before SetSramBank
};

// The rows below copy this text while the table is being initialised, so it has to be ready before
// them.
const std::string& not_present = test::no_flash;

// Without a chip the commands i, e, w, t, T and A stop with the same message, while saving,
// loading, verifying and backing up still go ahead. The limit is then 0x200000, as with the
// 16-Mbit chip, and 0x80000 with the 4-Mbit one. The camera flag outranks the chip for the bank
// count: win4 gives 4 banks, but 16 with the flag set. A code without a row prints nothing, yet
// its bank count is set.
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
    // 32 KB of RAM is four 8 KB banks, the count SetSramBank assumes when no chip is found and the
    // camera flag is clear.
    if (flash == sim::Flash::none) return test::mask_cart(sim::Mapper::mbc5, 512 * test::kb, 32 * test::kb);
    return test::flash_cart(flash);
}

// GoogleTest finds this overload through the namespace of RunCase and shows the case name in
// failure messages instead of raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Dispatch : public testing::TestWithParam<RunCase> {};

// The card as the start-up leaves it: found in EPP mode, then init_port.
TEST_P(Dispatch, RunsTheCommandOfTheRowTheFlashProbeSelects)
{
    const RunCase& c = GetParam();
    test::StartedBench started(bench_for(c.flash), test::epp, test::Stage::card_open, c.camera);
    cmd = c.code;

    test::begin_capture();
    // Inside the capture, so anything the probe prints counts as output too; the rows that expect
    // an empty text therefore also require a silent probe.
    detect_flash();
    const uint8_t status = dispatch();
    const std::string out = test::end_capture();

    EXPECT_EQ(status, c.status);
    // For a row that gives just the start, substr cuts the output to the expected length. Output
    // shorter than that is compared as it is and fails.
    if (c.whole)
        EXPECT_EQ(out, c.out);
    else
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    EXPECT_EQ(eeprom_type, c.eeprom);
    EXPECT_EQ(maxfilesize, c.limit);
    // The expected 0 for v, b and B shows that these commands run without a bank count having been
    // set.
    EXPECT_EQ(bank_size, c.banks);
    EXPECT_EQ(fptr, nullptr) << "no file is left open";
}

// GoogleTest needs a distinct name for each case, made of letters, digits and underscores, so the
// name field of a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, Dispatch, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

}  // namespace
