// The settings: read from the environment in one place, and what
// open_machine makes of them.
#include "start/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"
#include "sim/bench/bench.h"
#include "start/machine.h"
#include "tests/support/temp_dir.h"

namespace {

using Environment = std::map<std::string, std::string>;

// Stands in for the process environment: like getenv, the look-up returns null for an unset
// variable and an empty string for one set to nothing. The pointers lead into env, and callers
// pass temporary maps, so the settings must hold their own copies of the text.
Settings settings_from(const Environment& env)
{
    return read_settings([&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Settings, EachVariableLandsInItsField)
{
    // Each value is different, so a variable stored in the wrong field would show. KFL14_OTHER is
    // an extra name that must not disturb the others.
    const Settings s = settings_from({{"KFL14_SIM", "bench"},
                                      {"KFL14_IO", "raw"},
                                      {"KFL14_PORTS", "0x378,0x278"},
                                      {"KFL14_TRACE", "trace.txt"},
                                      {"KFL14_SIM_COUNTERS", "counts"},
                                      {"KFL14_SIM_CYCLES", "cycles"},
                                      {"KFL14_PACE_NS", "2000"},
                                      {"KFL14_OTHER", "x"}});
    EXPECT_EQ(s.sim, "bench");
    EXPECT_EQ(s.io, "raw");
    EXPECT_EQ(s.ports, "0x378,0x278");
    EXPECT_EQ(s.trace, "trace.txt");
    EXPECT_EQ(s.sim_counters, "counts");
    EXPECT_EQ(s.sim_cycles, "cycles");
    // The pace is kept twice, as the text given and as the number read from it.
    EXPECT_EQ(s.pace_text, "2000");
    EXPECT_EQ(s.pace_ns, 2000u);
}

TEST(Settings, UnsetAndEmptyAreTheSame)
{
    const Environment empty = {{"KFL14_SIM", ""},   {"KFL14_IO", ""},           {"KFL14_PORTS", ""},
                               {"KFL14_TRACE", ""}, {"KFL14_SIM_COUNTERS", ""}, {"KFL14_PACE_NS", ""}};
    for (const Environment& env : {Environment{}, empty}) {
        const Settings s = settings_from(env);
        EXPECT_EQ(s.sim, "");
        EXPECT_EQ(s.io, "");
        EXPECT_EQ(s.ports, "");
        EXPECT_EQ(s.trace, "");
        EXPECT_EQ(s.sim_counters, "");
        EXPECT_EQ(s.pace_ns, 0u) << "no pacing";
    }
}

TEST(Settings, PaceIsDecimalNanosecondsUpToOneSecond)
{
    // std::nullopt marks text that is no valid pace. "000017" is 17, so leading zeros do not mean
    // octal, and the 23-digit number, too large for 64 bits, is rejected rather than wrapped. The
    // sign and the leading space are cases that strtoull would accept.
    const std::map<std::string, std::optional<uint64_t>> cases = {
        {"0", 0},
        {"2000", 2000},
        {"000017", 17},
        {"1000000000", 1000000000},
        {"1000000001", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5ns", std::nullopt},
        {"0x10", std::nullopt},
        {"fast", std::nullopt},
    };
    for (const auto& [text, ns] : cases) {
        SCOPED_TRACE(text);
        const Settings s = settings_from({{"KFL14_PACE_NS", text}});
        // The text survives even when there is no number, because the error message of
        // open_machine quotes it.
        EXPECT_EQ(s.pace_text, text);
        EXPECT_EQ(s.pace_ns, ns);
    }
}

class Open : public testing::Test {
protected:
    // Runs after failed opens as well, and a second time after a test that has closed the platform
    // itself, so platform_close must cope with both.
    void TearDown() override { platform_close(); }

    // Runs open_machine and returns what it printed on standard error.
    std::string open_fails(const Environment& env)
    {
        testing::internal::CaptureStderr();
        const int rc = open_machine(settings_from(env));
        std::string printed = testing::internal::GetCapturedStderr();
        // Not a fatal assertion: those need a function returning void, and the caller still wants
        // the printed text.
        EXPECT_NE(rc, 0);
        return printed;
    }

    test::TempDir dir;
};

// Every setting is checked before any device is touched, so these never
// reach a real port.
TEST_F(Open, ABadSettingIsOneLineOnStandardError)
{
    struct Case {
        Environment env;
        std::string message;
    };
    // The common end of the pace messages; each case puts the variable and its refused value in
    // front.
    const std::string pace =
        " is not a number of nanoseconds up to 1000000000: give the least time between two "
        "port accesses, for example KFL14_PACE_NS=2000, or unset it\n";
    // "10" for KFL14_VERBOSE shows that the whole text is judged, not just its first character.
    // The last two cases each hold two bad settings, and the one message expected fixes the order
    // of the checks.
    const Case cases[] = {
        {{{"KFL14_IO", "serial"}},
         "kfl14: KFL14_IO=serial is not known: use KFL14_IO=ppdev or KFL14_IO=raw, or unset it to let kfl14 "
         "choose\n"},
        {{{"KFL14_PORTS", "lpt1"}},
         "kfl14: KFL14_PORTS=lpt1: \"lpt1\" is not a hexadecimal address: give one or two hexadecimal base "
         "addresses, for example KFL14_PORTS=0x378 or KFL14_PORTS=0x378,0x278, and after a colon the ECP high "
         "base of a port with one (0x378:0x778)\n"},
        {{{"KFL14_PACE_NS", "fast"}}, "kfl14: KFL14_PACE_NS=fast" + pace},
        {{{"KFL14_VERBOSE", "yes"}},
         "kfl14: KFL14_VERBOSE=yes is neither 1 (report the start-up's decisions) nor 0 (do not): give one of "
         "them, or unset it\n"},
        {{{"KFL14_VERBOSE", "10"}},
         "kfl14: KFL14_VERBOSE=10 is neither 1 (report the start-up's decisions) nor 0 (do not): give one of "
         "them, or unset it\n"},
        {{{"KFL14_PACE_NS", "-5"}}, "kfl14: KFL14_PACE_NS=-5" + pace},
        {{{"KFL14_PACE_NS", "1000000001"}}, "kfl14: KFL14_PACE_NS=1000000001" + pace},
        {{{"KFL14_TRACE", "/nonexistent-kfl14-dir/trace.txt"}},
         "kfl14: cannot create the trace file /nonexistent-kfl14-dir/trace.txt named by KFL14_TRACE: check that its "
         "folder exists and is writable, or unset KFL14_TRACE\n"},
        // The trace is opened first, and the pace is judged before the ports.
        {{{"KFL14_TRACE", "/nonexistent-kfl14-dir/trace.txt"}, {"KFL14_PACE_NS", "fast"}},
         "kfl14: cannot create the trace file /nonexistent-kfl14-dir/trace.txt named by KFL14_TRACE: check that its "
         "folder exists and is writable, or unset KFL14_TRACE\n"},
        {{{"KFL14_PACE_NS", "fast"}, {"KFL14_IO", "serial"}}, "kfl14: KFL14_PACE_NS=fast" + pace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The whole of standard error is compared, so a second message after the first would fail
        // the case.
        EXPECT_EQ(open_fails(c.env), c.message);
    }
}

TEST_F(Open, WithABenchTheRealPortSettingsAreIgnored)
{
    // The bench directory was not created, so the open fails because of the bench while two bad
    // port settings are present.
    const std::string printed =
        open_fails({{"KFL14_SIM", dir / "absent"}, {"KFL14_IO", "serial"}, {"KFL14_PORTS", "lpt1"}});
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the text.
    EXPECT_EQ(printed.rfind("kfl14: the bench " + (dir / "absent"), 0), 0u) << printed;
    EXPECT_EQ(printed.find("KFL14_IO"), std::string::npos) << printed;
}

// The trace file is made before the failure, and nothing is written to it.
TEST_F(Open, ABadSettingLeavesTheTraceEmptyAndClosed)
{
    const std::string file = dir / "trace.txt";
    open_fails({{"KFL14_TRACE", file}, {"KFL14_IO", "serial"}});
    // The second attempt uses the same trace file with no close in between, so a failed open has
    // to release it by itself.
    open_fails({{"KFL14_TRACE", file}, {"KFL14_PACE_NS", "fast"}});
    // An access after the failures: it would add a line to the file if tracing were still on.
    io_out(0x378, 0x00);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(dir.read("trace.txt"), "");
}

// A bench opened with every setting: accesses reach it traced, and its
// counts land in the counters file at the close.
TEST_F(Open, ABenchWithTraceCountersAndPace)
{
    sim::Config config;
    std::string error;
    // The bench must exist before KFL14_SIM can name it, and the rest of the test is pointless
    // without it.
    ASSERT_TRUE(sim::create_bench(dir / "bench", config, {}, error)) << error;
    const Environment env = {{"KFL14_SIM", dir / "bench"},
                             {"KFL14_TRACE", dir / "trace.txt"},
                             {"KFL14_SIM_COUNTERS", dir / "counts"},
                             {"KFL14_PACE_NS", "1000"}};
    ASSERT_EQ(open_machine(settings_from(env)), 0);
    EXPECT_EQ(printer_port_word(0), 0x378);
    // Offsets 1 and 2 from the base 0x378 are the status and control registers of a PC printer
    // port.
    io_out(0x37A, 0x04);
    const uint8_t status = io_in(0x379);
    io_out(0x37A, 0x01);
    // The counters are written at the close, so it has to come before the files are read; TearDown
    // would be too late.
    platform_close();
    char line[24];
    // The line is built from the value actually read, so the test does not depend on what the
    // bench returns. It takes 15 characters and a terminator, which fit the 24 bytes.
    std::snprintf(line, sizeof line, "in 0x0379 0x%02x\n", status);
    EXPECT_EQ(dir.read("trace.txt"), "out 0x037a 0x04\n" + std::string(line) + "out 0x037a 0x01\n");
    // One read and two writes make three port cycles; the 1000 ns pace adds no accesses of its own
    // to the counts.
    EXPECT_EQ(dir.read("counts"), "reads 1\nwrites 2\nsyscalls 0\nport_cycles 3\n");
}

}  // namespace
