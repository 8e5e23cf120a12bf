// The benchmark's protocol model against runs on the in-process bench: for
// every command, on both flash chips, in SPP and in EPP mode, the writes and
// reads the model requires are the accesses the run made, and the Winbond
// toggle bit ends where the model says. The runs follow each other on one
// powered card, as the benchmark's do.
#include "cost/protocol_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"
#include "common/state.h"
#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using model::Chip;
using model::Command;
using model::Mode;

struct Target {
    Chip chip;
    Mode mode;
};

std::string name_of(const Target& s)
{
    return std::string(s.chip == Chip::win4 ? "win4" : "mx16") + "_" + (s.mode == Mode::spp ? "SPP" : "EPP");
}

sim::Config config_of(const Target& s)
{
    sim::Config config = test::flash_cart(s.chip == Chip::win4 ? sim::Flash::win4 : sim::Flash::mx16);
    if (s.mode == Mode::spp) config.ports = {sim::Port{0x378, true, false}};
    return config;
}

// What the model needs of the card before a run: its port's modes, the
// chip's busy times, the toggle bit and the first two flash bytes.
model::Hardware hardware_of(const Target& s, test::SimBench& bench)
{
    model::Hardware hw;
    hw.chip = s.chip;
    hw.epp = s.mode == Mode::epp;
    hw.program_busy_reads = bench.config().program_busy_reads;
    hw.erase_busy_reads = bench.config().erase_busy_reads;
    hw.toggle = bench.machine().save_state().find("\nwinbond.toggle 0x1\n") != std::string::npos;
    hw.first_bytes[0] = bench.rom()[0];
    hw.first_bytes[1] = bench.rom()[1];
    hw.sram_banks = s.chip == Chip::win4 ? 4 : 16;
    return hw;
}

int run_with(std::vector<std::string> args)
{
    std::string progname = "kfl14";
    std::vector<char*> argv{progname.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    reset_state();
    test::begin_capture();
    const int code = run(parse_command_line(static_cast<int>(argv.size() - 1), argv.data()));
    test::end_capture();
    file_name = nullptr;  // it pointed into args
    return code;
}

class ProtocolModel : public testing::TestWithParam<Target> {};

TEST_P(ProtocolModel, CountsTheAccessesOfEveryCommand)
{
    const Target& s = GetParam();
    test::TempDir dir;
    const test::Image image =
        test::make_image({.size = 64 * test::kb, .type = 0x1B, .rom_code = 1, .ram_code = 3});
    test::write_bytes(dir / "game.gb", image);
    const uint16_t banks = s.chip == Chip::win4 ? 4 : 16;
    test::write_bytes(dir / "save.sav", test::random_bytes(banks * 8192u, 12345));

    struct Step {
        Command command;
        std::vector<std::string> args;
    };
    const Step steps[] = {
        {Command::write, {"-l", dir / "game.gb"}},
        {Command::verify, {"-v", dir / "game.gb"}},
        {Command::backup, {"-b", dir / "back.gb"}},
        {Command::backup_all, {"-ba", dir / "full.gb"}},
        {Command::load_sram, {"-lsa", dir / "save.sav"}},
        {Command::save_sram, {"-bsa", dir / "out.sav"}},
        {Command::test_sram, {"-tsf"}},
        {Command::id, {"-i"}},
        {Command::erase, {"-e"}},
    };
    test::SimBench bench(config_of(s));
    bench.recording = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(model::command_option(step.command));
        model::Hardware hw = hardware_of(s, bench);
        const model::Expect expected = model::run(step.command, hw, image);
        const sim::Counters before = bench.machine().counters();
        ASSERT_EQ(run_with(step.args), 0);
        const sim::Counters after = bench.machine().counters();
        EXPECT_EQ(after.out - before.out, expected.count.writes);
        EXPECT_EQ(after.in - before.in, expected.count.reads);
        if (s.chip == Chip::win4) {
            const bool toggle =
                bench.machine().save_state().find("\nwinbond.toggle 0x1\n") != std::string::npos;
            EXPECT_EQ(toggle, hw.toggle) << "the toggle bit ended otherwise than modelled";
        }
        EXPECT_TRUE(bench.machine().errors().empty()) << bench.machine().errors().front();
        bench.restart();
    }
    EXPECT_EQ(test::read_bytes(dir / "back.gb"), image);
    EXPECT_EQ(test::read_bytes(dir / "out.sav"), test::read_bytes(dir / "save.sav"));
}

INSTANTIATE_TEST_SUITE_P(Targets, ProtocolModel,
                         testing::Values(Target{Chip::win4, Mode::spp}, Target{Chip::win4, Mode::epp},
                                         Target{Chip::mx16, Mode::spp}, Target{Chip::mx16, Mode::epp}),
                         [](const testing::TestParamInfo<Target>& p) { return name_of(p.param); });

}  // namespace
