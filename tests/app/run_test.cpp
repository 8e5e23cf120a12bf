// Whole runs through run(), on the in-process bench: the start-up order,
// the port scan, the exits before a command and the card's state after one.
#include "app/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "common/state.h"
#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/program_texts.h"
#include "tests/support/sim_fixture.h"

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
