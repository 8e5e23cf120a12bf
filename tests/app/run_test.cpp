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
#include "sim/machine.h"
#include "tests/support/benches.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

int run_with(std::vector<std::string> args)
{
    std::string progname = "kfl14";
    std::vector<char*> argv{progname.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int code = run(static_cast<int>(argv.size() - 1), argv.data());
    file_name = nullptr;  // it pointed into args
    return code;
}

sim::Config no_ports()
{
    sim::Config config;
    config.ports.clear();
    return config;
}

sim::Config no_card()
{
    sim::Config config;
    config.card_port = 0;
    return config;
}

sim::Config card_on_second_spp_port()
{
    sim::Config config;
    config.ports = {sim::Port{0x378, true, true}, sim::Port{0x278, true, false}};
    config.card_port = 2;
    return config;
}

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

const RunCase run_cases[] = {
    {"no_printer_port", no_ports(), {"-i"}, 1, no_port, false},
    {"no_printer_port_also_for_check", no_ports(), {"-c", "game.gb"}, 1, no_port, false},
    {"no_card", no_card(), {"-i"}, 1, no_card_text, false},
    {"check_needs_no_card", no_card(), {"-c"}, 0xFF, "file not found!\a\n", false},
    {"id", sim::Config{}, {"-i"}, 0, test::found_at_port1 + mx_codes, true},
    {"id_on_second_port",
     card_on_second_spp_port(),
     {"-i"},
     0,
     "Tolvar card found at port2(SPP)\n" + mx_codes,
     true},
    {"last_option_counts", sim::Config{}, {"-e", "-i", "-l"}, 0, test::found_at_port1 + mx_codes, true},
    {"flash_command_without_flash", mask_rom(), {"-e"}, 1, test::found_at_port1 + test::no_flash, true},
    {"verify_without_file", mask_rom(), {"-v"}, 0xFF, test::found_at_port1 + "file not found!\a\n", true},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Run : public testing::TestWithParam<RunCase> {
protected:
    void SetUp() override { reset_state(); }
};

TEST_P(Run, GoesThroughTheStartUpInOrder)
{
    const RunCase& c = GetParam();
    test::SimBench bench(c.config);

    test::begin_capture();
    const int code = run_with(c.args);
    const std::string out = test::end_capture();

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, test::banner + c.out);
    EXPECT_TRUE(bench.machine().errors().empty()) << bench.machine().errors().front();
    if (c.config.ports.empty()) {
        EXPECT_TRUE(bench.accesses.empty()) << "no port to touch";
    }
    if (!c.command_ran) return;
    ASSERT_FALSE(bench.accesses.empty());
    EXPECT_EQ(bench.accesses.back(), test::out(port_a, 0x04)) << "the lines are released";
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
    dir.write("bank.sav", std::string(8192, '\x5A'));
    dir.write("short.sav", std::string(100, '\0'));
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
        if (arg.rfind("{dir}", 0) == 0) arg = dir.path() + arg.substr(5);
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
        EXPECT_EXIT(
            {
                run_with(args);
                std::exit(0);
            },
            testing::ExitedWithCode(2), "^Usage: kfl14 \\[-option\\] <Filename>\n-l   : load ROM file");
    }
}

}  // namespace
