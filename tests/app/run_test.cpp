// Whole runs through run(), on the in-process bench: the start-up order,
// the port scan, the exits before a command and the card's state after one.
#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "common/state.h"
#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes args by value because argv needs writable strings, and the pointers lead into that copy.
// The count passed on leaves out the closing null. A command line that ends in the usage text does
// not return from run(), so the caller then needs a death test.
int run_with(std::vector<std::string> args)
{
    std::string progname = "kfl14";
    std::vector<char*> argv{progname.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int code = run(parse_command_line(static_cast<int>(argv.size() - 1), argv.data()));
    file_name = nullptr;  // it pointed into args
    return code;
}

sim::Config no_ports()
{
    sim::Config config;
    config.ports.clear();
    return config;
}

// Ports are numbered from 1 in card_port, so 0 places the card at none of them while the ports
// themselves stay.
sim::Config no_card()
{
    sim::Config config;
    config.card_port = 0;
    return config;
}

// card_port 2 is the entry at 0x278, the second in the list, so the scan has to pass 0x378 before
// it reports "port2(SPP)".
sim::Config card_on_second_spp_port()
{
    sim::Config config;
    config.ports = {sim::Port{0x378, true, true}, sim::Port{0x278, true, false}};
    config.card_port = 2;
    return config;
}

// A cartridge without flash: "-e" ends with code 1 and the no-flash text, while "-v" gets as far
// as looking for its file.
sim::Config mask_rom() { return test::mask_cart(sim::Mapper::mbc5, 512 * test::kb, 32 * test::kb); }

struct RunCase {
    const char* name;
    sim::Config config;
    std::vector<std::string> args;
    int code;
    std::string out;   // after the banner
    bool command_ran;  // the card was reported and is left idle
};

const std::string& mx_codes = test::macronix_codes;
const std::string& no_port = test::no_printer_port;
const std::string& no_card_text = test::no_card;

// The rows show the order of the start-up. The port scan comes before anything that depends on the
// command, so "-c" without a port still ends with 1; without a card it goes on and fails on its
// missing file with 0xFF. In "-e", "-i", "-l" the identification runs, because "-i" replaces the
// erase and "-l" changes nothing.
const RunCase run_cases[] = {
    {.name = "no_printer_port",
     .config = no_ports(),
     .args = {"-i"},
     .code = 1,
     .out = no_port,
     .command_ran = false},
    {.name = "no_printer_port_also_for_check",
     .config = no_ports(),
     .args = {"-c", "game.gb"},
     .code = 1,
     .out = no_port,
     .command_ran = false},
    {.name = "no_card",
     .config = no_card(),
     .args = {"-i"},
     .code = 1,
     .out = no_card_text,
     .command_ran = false},
    {.name = "check_needs_no_card",
     .config = no_card(),
     .args = {"-c"},
     .code = 0xFF,
     .out = "file not found!\a\n",
     .command_ran = false},
    {.name = "id",
     .config = sim::Config{},
     .args = {"-i"},
     .code = 0,
     .out = test::found_at_port1 + mx_codes,
     .command_ran = true},
    {.name = "id_on_second_port",
     .config = card_on_second_spp_port(),
     .args = {"-i"},
     .code = 0,
     .out = "Tolvar card found at port2(SPP)\n" + mx_codes,
     .command_ran = true},
    {.name = "last_option_counts",
     .config = sim::Config{},
     .args = {"-e", "-i", "-l"},
     .code = 0,
     .out = test::found_at_port1 + mx_codes,
     .command_ran = true},
    {.name = "flash_command_without_flash",
     .config = mask_rom(),
     .args = {"-e"},
     .code = 1,
     .out = test::found_at_port1 + test::no_flash,
     .command_ran = true},
    {.name = "verify_without_file",
     .config = mask_rom(),
     .args = {"-v"},
     .code = 0xFF,
     .out = test::found_at_port1 + "file not found!\a\n",
     .command_ran = true},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Run : public testing::TestWithParam<RunCase> {
protected:
    void SetUp() override { reset_state(); }
};

TEST_P(Run, GoesThroughTheStartUpInOrder)
{
    const RunCase& c = GetParam();
    // The bench stands in for the ports, so it has to exist before run() and stay until its
    // accesses and registers are read.
    test::SimBench bench(c.config);

    test::begin_capture();
    const int code = run_with(c.args);
    const std::string out = test::end_capture();

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, test::banner + c.out);
    // errors().front() is evaluated just when the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(bench.machine().errors().empty()) << bench.machine().errors().front();
    if (c.config.ports.empty()) {
        EXPECT_TRUE(bench.accesses.empty()) << "no port to touch";
    }
    if (!c.command_ran) return;
    ASSERT_FALSE(bench.accesses.empty());
    EXPECT_EQ(bench.accesses.back(), test::out(port_a, 0x04)) << "the lines are released";
    // init_port leaves the mode at 0x80, as the stage tests below show, so 0x00 proves that the
    // run ended with the card put back.
    EXPECT_EQ(bench.machine().card_registers().mode, 0x00) << "the card is idle";
}

INSTANTIATE_TEST_SUITE_P(Cases, Run, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

struct SramEndCase {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is the test's directory
    int code;
    bool enabled;  // the command reached enable_sram_bank
};

void PrintTo(const SramEndCase& c, std::ostream* os) { *os << c.name; }

// The closing write depends on the enable, not on success: a file of 100 bytes and a missing file
// both end with 0xFF after the SRAM was enabled, and still need it. Bank 7 is refused earlier, and
// "-i" stops with 1 because the cartridge has no flash.
const SramEndCase sram_end_cases[] = {
    {"bank_save", {"-bs3", "{dir}/b3.sav"}, 0, true},
    {"bank_load", {"-ls3", "{dir}/bank.sav"}, 0, true},
    {"whole_save", {"-bsa", "{dir}/all.sav"}, 0, true},
    {"whole_load_of_a_bad_size", {"-lsa", "{dir}/short.sav"}, 0xFF, true},
    {"bank_load_of_a_missing_file", {"-ls1", "{dir}/absent.sav"}, 0xFF, true},
    {"bank_number_refused_before_the_enable", {"-bs7", "{dir}/b7.sav"}, 0xFF, false},
    {"flash_command", {"-i"}, 1, false},
};

class SramRunEnd : public testing::TestWithParam<SramEndCase> {
protected:
    void SetUp() override { reset_state(); }
};

// An MBC1 of 2 MB, where banking mode 1 shows bank BANK2 << 5 in the lower
// ROM window: a run that enabled the SRAM writes 0x00 to 0x6000 as its last
// cartridge write, before end_port, on success and failure alike, and
// leaves bank 0 there for the next run's header read.
TEST_P(SramRunEnd, PutsTheMbc1BackInBankingMode0)
{
    const SramEndCase& c = GetParam();
    test::TempDir dir;
    // 8192 bytes are one SRAM bank, so bank.sav loads; the 100 bytes of short.sav are a size the
    // whole load refuses. absent.sav is not written.
    dir.write("bank.sav", std::string(8192, '\x5A'));
    dir.write("short.sav", std::string(100, '\0'));
    std::vector<std::string> args = c.args;
    // Replaces the five characters of the placeholder: "{dir}/b3.sav" becomes the directory's path
    // followed by "/b3.sav".
    for (std::string& arg : args)
        if (arg.rfind("{dir}", 0) == 0) arg = dir.path() + arg.substr(5);
    // The ROM size matters. With bank 3 selected, mode 1 shows ROM bank 3 << 5 = 96 in the lower
    // window, which exists among the 128 banks of 2 MB. In a 512 kB ROM of 32 banks it would wrap
    // to bank 0, and the lower bank check would not notice a run left in mode 1.
    sim::Config config = test::mask_cart(sim::Mapper::mbc1, 2048 * test::kb, 8 * test::kb);
    test::SimBench bench(config);

    test::begin_capture();
    const int code = run_with(args);
    test::end_capture();

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(bench.machine().lower_rom_bank(), 0u);
    std::vector<test::CardOp> writes;
    for (const test::CardOp& op : test::decode_card(bench.accesses, 0x378))
        if (op.kind == test::CardOp::cart_write) writes.push_back(op);
    ASSERT_FALSE(writes.empty());
    if (c.enabled) {
        EXPECT_EQ(writes.back(), test::write_op(0x6000, 0x00));
        // Mode 1 must have been set at some point, or the closing 0x00 would undo nothing.
        EXPECT_NE(std::find(writes.begin(), writes.end(), test::write_op(0x6000, 0x01)), writes.end());
    } else {
        for (const test::CardOp& op : writes)
            EXPECT_FALSE(op.address == 0x6000 && op.value == 0x01)
                << "banking mode 1 without the SRAM enable";
        EXPECT_NE(writes.back(), test::write_op(0x6000, 0x00)) << "no SRAM command: no closing write";
    }
    EXPECT_EQ(bench.accesses.back(), test::out(port_a, 0x04)) << "end_port after it";
}

INSTANTIATE_TEST_SUITE_P(Commands, SramRunEnd, testing::ValuesIn(sram_end_cases),
                         [](const testing::TestParamInfo<SramEndCase>& p) {
                             return std::string(p.param.name);
                         });

// The usage text ends the process, after the banner and the port scan.
TEST(RunUsage, EndsTheProcessWithCode2)
{
    const std::vector<std::vector<std::string>> command_lines = {{}, {"-x"}, {"-ls"}, {"a.gb", "b.gb"}};
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args.empty() ? std::string("no arguments") : args.front());
        reset_state();
        test::SimBench bench;
        // The block runs in a child process. exit(0) is reached if run() returns, and then fails
        // the expected code 2. The pattern is matched against standard error, and its ^ demands
        // that the usage text comes first there, with no banner before it.
        EXPECT_EXIT(
            {
                run_with(args);
                std::exit(0);
            },
            testing::ExitedWithCode(2), "^Usage: kfl14 \\[-option\\] <Filename>\n-l   : load ROM file");
    }
}

struct StageCase {
    const char* name;
    test::Stage stage;
    sim::Flash flash;
    uint8_t type;
    uint8_t pocket = 0;
    uint8_t eeprom;
    uint32_t limit;  // maxfilesize
    uint16_t banks;  // bank_size
};

// Before detection eeprom_type is 0 and the limit is 0x200000, which is also the limit for the 16
// Mbit chip; the win4 rows show that detection changes it, as 4 Mbit are 0x80000 bytes. bank_size
// stays 0 until the sram_banks stage, which sets it to 16 in both of its rows.
const StageCase stage_cases[] = {
    {.name = "card_open",
     .stage = test::Stage::card_open,
     .flash = sim::Flash::mx16,
     .type = test::epp,
     .eeprom = 0,
     .limit = 0x200000,
     .banks = 0},
    {.name = "flash_detected_spp",
     .stage = test::Stage::flash_detected,
     .flash = sim::Flash::win4,
     .type = test::spp,
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 0},
    {.name = "sram_banks",
     .stage = test::Stage::sram_banks,
     .flash = sim::Flash::mx16,
     .type = test::epp,
     .eeprom = 16,
     .limit = 0x200000,
     .banks = 16},
    {.name = "sram_banks_camera",
     .stage = test::Stage::sram_banks,
     .flash = sim::Flash::win4,
     .type = test::spp,
     .pocket = 1,
     .eeprom = 4,
     .limit = 0x80000,
     .banks = 16},
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class StartUpStages : public testing::TestWithParam<StageCase> {};

// The steps the tests of the commands start from leave the card and the
// state as a run leaves them before its command.
TEST_P(StartUpStages, LeaveTheCardSetUpForTheCommand)
{
    const StageCase& c = GetParam();
    test::StartedBench started(test::flash_cart(c.flash), c.type, c.stage, c.pocket);

    EXPECT_TRUE(started.bench().accesses.empty()) << "the start-up's accesses are not kept";
    EXPECT_EQ(port_8, 0x378);
    EXPECT_EQ(port_type, c.type);
    EXPECT_EQ(started.bench().machine().card_registers().mode, 0x80) << "init_port ran";
    EXPECT_EQ(pocket_camera, c.pocket);
    EXPECT_EQ(eeprom_type, c.eeprom);
    EXPECT_EQ(maxfilesize, c.limit);
    EXPECT_EQ(bank_size, c.banks);
    EXPECT_TRUE(started.bench().machine().errors().empty()) << started.bench().machine().errors().front();
}

INSTANTIATE_TEST_SUITE_P(Stages, StartUpStages, testing::ValuesIn(stage_cases),
                         [](const testing::TestParamInfo<StageCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
