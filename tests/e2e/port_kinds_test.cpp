// The main path of every command on every kind of port kfl14 may meet:
// each chip kind, the modes line of a kernel with and without its FIFO
// support, both EPP versions, wide and narrow decoding of 32-bit accesses,
// and a card that does or does not drive nWait, through each path to the
// bench's ports. Each run ends as the same command does on the default
// bench, but for the mode the probe chose, and leaves the same files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/bench_path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Path;

// A kind of port and card, as `kfl14-sim new` options, and what it leaves
// to each path: whether the probe takes EPP, and whether kfl14 says that a
// lost card cannot be told.
struct Kind {
    const char* name;
    std::vector<std::string> options;
    bool epp_direct;          // the direct path and raw I/O take EPP
    bool epp_ppdev;           // ppdev takes EPP
    bool silent;              // the card does not drive nWait
    bool unanswered = false;  // through ppdev: EPP cycles that the kernel reports done reach nothing
};

const std::vector<Kind> kinds = {
    {"ecp_epp", {"--port-chip", "ecp-epp"}, true, true, false},
    {"ecp_epp_fifo_irq",
     {"--port-chip", "ecp-epp", "--kernel-fifo", "yes", "--port-irq", "7"},
     true,
     true,
     false},
    {"ecp_epp_irq", {"--port-chip", "ecp-epp", "--port-irq", "7"}, true, true, false},
    {"epp", {"--port-chip", "epp"}, true, true, false},
    {"spp", {"--port-chip", "spp"}, false, false, false},
    // The kernel's software EPP handshake, which the card answers.
    {"ps2", {"--port-chip", "ps2"}, false, true, false},
    {"epp_17", {"--port-chip", "epp", "--port-epp", "1.7"}, true, true, false},
    {"epp_narrow", {"--port-chip", "epp", "--port-epp-wide", "no"}, true, true, false},
    {"ecp_epp_narrow", {"--port-chip", "ecp-epp", "--port-epp-wide", "no"}, true, true, false},
    {"ecp_epp_17", {"--port-chip", "ecp-epp", "--port-epp", "1.7"}, true, true, false},
    // ppdev's EPP calls stop at the first time-out: it goes by SPP.
    {"silent_card", {"--port-chip", "ecp-epp", "--card-epp-handshake", "no"}, true, false, true},
    {"silent_card_epp", {"--port-chip", "epp", "--card-epp-handshake", "no"}, true, false, true},
    {"silent_card_ps2", {"--port-chip", "ps2", "--card-epp-handshake", "no"}, false, false, false},
    // An ECP chip without EPP: the kernel's software handshake through its
    // PS2 mode; raw I/O leaves its ECR out of mode 100.
    {"ecp", {"--port-chip", "ecp"}, false, true, false},
    {"ecp_fifo_irq", {"--port-chip", "ecp", "--kernel-fifo", "yes", "--port-irq", "7"}, false, true, false},
    // The pure EPP chip's operations on an ECP+EPP chip reach nothing:
    // ppdev goes by SPP, and says that raw I/O can reach EPP.
    {"ecp_epp_plain_ops", {"--port-chip", "ecp-epp", "--kernel-epp-ops", "plain"}, true, false, false, true},
    // A Plug and Play port: irq 7, no ECP base.
    {"epp_pnp", {"--port-chip", "epp", "--port-pnp", "yes"}, true, true, false},
    // parport_pc's probes at load time reach the card before kfl14.
    {"load_probes", {"--kernel-load-probes", "yes"}, true, true, false},
    {"load_probes_epp", {"--port-chip", "epp", "--kernel-load-probes", "yes"}, true, true, false},
};

struct Command {
    const char* name;
    std::vector<std::string> args;
    bool programmed;   // rom.bin ends as game.gb at its start
    const char* file;  // a file the command writes below work/, compared with `expect`
    const char* expect;
};

const Command commands[] = {
    {"write", {"-l", "game.gb"}, true, nullptr, nullptr},
    {"verify", {"-v", "game.gb"}, false, nullptr, nullptr},
    {"backup", {"-b", "back.gb"}, false, "back.gb", "game.gb"},
    {"save_sram", {"-bsa", "save.sav"}, false, "save.sav", "sram"},
    {"load_sram", {"-lsa", "load.sav"}, false, nullptr, nullptr},
    {"erase", {"-e"}, false, nullptr, nullptr},
    {"identify", {"-i"}, false, nullptr, nullptr},
    {"sram_test", {"-tsf"}, false, nullptr, nullptr},
};

const std::string unanswered_line =
    "kfl14: the card on port 0x378 answered in SPP mode but not to the EPP cycles that ppdev made, which the "
    "kernel reported done: the kernel may drive this chip's EPP with operations that reach nothing; kfl14 goes "
    "on in SPP mode: for EPP, try raw port I/O as root (sudo KFL14_IO=raw kfl14 ...)\n";

const std::string silent_line =
    "kfl14: the card on port 0x378 ends every EPP cycle in the port's time-out (it does not drive nWait), so "
    "its time-outs cannot tell if it stops answering: kfl14 tests its address registers after each bank "
    "instead; should a command report wrong data, check the cable and the card's power\n";

class PortKinds : public testing::Test {
protected:
    void SetUp() override { root_.keep_after_failure(); }

    std::string setup(const std::string& name, std::vector<std::string> bench, bool programmed)
    {
        const std::string dir = root_ / name;
        fs::create_directories(dir + "/work");
        tool(dir, {"mkrom", "game.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"});
        std::string pattern(32768, '\0');
        for (size_t n = 0; n < pattern.size(); ++n) pattern[n] = static_cast<char>(n * 7 + 3);
        test::write_text(dir + "/work/load.sav", pattern);
        bench.insert(bench.begin(), {"new", dir + "/bench", "--flash", "mx16"});
        if (programmed) bench.insert(bench.end(), {"--rom", "game.gb"});
        tool(dir, bench);
        return dir;
    }
    void tool(const std::string& dir, const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    test::Result kfl14(const std::string& dir, Path path, const std::vector<std::string>& args)
    {
        std::vector<std::string> env = e2e::path_env(path);
        env.push_back("KFL14_SIM=" + dir + "/bench");
        env.push_back("KFL14_SIM_COUNTERS=" + dir + "/counters");
        return test::run_program(test::program_path("kfl14"), args, dir + "/work", env, dir);
    }

    test::TempDir root_;
};

std::string with_mode(std::string text, bool epp)
{
    const std::string both = "(EPP and SPP)";
    if (!epp)
        for (size_t at; (at = text.find(both)) != std::string::npos;) text.replace(at, both.size(), "(SPP)");
    return text;
}

TEST_F(PortKinds, EveryCommandEndsAsOnTheDefaultBenchOnEveryKindOfPortAndPath)
{
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // The reference: the default bench, straight to the ports.
        const bool loaded = !c.programmed;
        const std::string ref = setup(std::string("ref_") + c.name, {}, loaded);
        const test::Result expected = kfl14(ref, Path::direct, c.args);
        // A dump's hash line is all the reference says on stderr.
        ASSERT_TRUE(expected.err.empty() || expected.err.rfind("kfl14: ", 0) == 0) << expected.err;
        const std::string ref_rom = test::read_text(ref + "/bench/rom.bin");
        const std::string ref_sram = test::read_text(ref + "/bench/sram.bin");
        for (const Kind& k : kinds) {
            for (Path path : e2e::every_path) {
                SCOPED_TRACE(std::string(k.name) + " " + e2e::path_name(path));
                const std::string dir =
                    setup(std::string(c.name) + "_" + k.name + "_" + e2e::path_name(path), k.options, loaded);
                const test::Result r = kfl14(dir, path, c.args);
                const bool epp = path == Path::ppdev ? k.epp_ppdev : k.epp_direct;
                EXPECT_EQ(r.code, expected.code) << r.err;
                EXPECT_EQ(r.out, with_mode(expected.out, epp));
                const bool unanswered = k.unanswered && path == Path::ppdev;
                EXPECT_EQ(r.err, (k.silent && epp ? silent_line : std::string()) +
                                     (unanswered ? unanswered_line : std::string()) + expected.err);
                // Nothing kfl14 asks of the kernel makes it write to its log.
                if (path != Path::direct) {
                    const std::string counters = test::read_text(dir + "/counters");
                    EXPECT_NE(counters.find("\nkernel_log_lines 0\n"), std::string::npos) << counters;
                }
                EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log"))
                    << test::read_text(dir + "/bench/misuse.log");
                EXPECT_TRUE(test::read_text(dir + "/bench/rom.bin") == ref_rom) << "the flash differs";
                EXPECT_TRUE(test::read_text(dir + "/bench/sram.bin") == ref_sram) << "the SRAM differs";
                if (c.file) {
                    const std::string wanted = std::string(c.expect) == "sram"
                                                   ? ref_sram
                                                   : test::read_text(dir + "/work/" + c.expect);
                    EXPECT_TRUE(test::read_text(dir + "/work/" + c.file) == wanted) << c.file << " differs";
                }
            }
        }
    }
}

// A card that does not drive nWait and then stops answering: no EPP
// time-out can tell, so kfl14 says once that it cannot; the backup's second
// reading tells the banks apart. A card that drives nWait is reported lost
// at its first silent cycle. Neither backup is a copy of the cartridge.
TEST_F(PortKinds, ALostCardIsReportedOnlyWhereItCanBeTold)
{
    struct Case {
        const char* name;
        const char* handshake;
        const char* err_start;
    };
    for (const Case& c : {Case{"handshake", "yes", "kfl14: the card stopped answering on port 0x378"},
                          Case{"silent", "no", "kfl14: the card on port 0x378 ends every EPP cycle"}}) {
        for (Path path : {Path::direct, Path::raw}) {
            SCOPED_TRACE(std::string(c.name) + " " + e2e::path_name(path));
            const std::string dir =
                setup(std::string("dies_") + c.name + "_" + e2e::path_name(path),
                      {"--card-epp-handshake", c.handshake, "--card-dies-after", "100000"}, true);
            const test::Result r = kfl14(dir, path, {"-b", "back.gb"});
            EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("kfl14: the card on port"), r.err.rfind("kfl14: the card on port"))
                << "said once";
            EXPECT_FALSE(test::file_exists(dir + "/work/back.gb") &&
                         test::read_text(dir + "/work/game.gb") == test::read_text(dir + "/work/back.gb"));
        }
    }
}

// In SPP mode every strobe sequence of the card raises an ACK edge: through
// ppdev on a port with an interrupt, each is an interrupt the kernel
// handles; without one, or with raw I/O, which leaves the enable off, none.
TEST_F(PortKinds, AnInterruptPerAckEdgeIsCountedWhereTheKernelEnablesIt)
{
    for (const char* irq : {"none", "7"}) {
        for (Path path : e2e::every_path) {
            SCOPED_TRACE(std::string(irq) + " " + e2e::path_name(path));
            const std::string dir = setup(std::string("irq_") + irq + "_" + e2e::path_name(path),
                                          {"--port-chip", "spp", "--port-irq", irq}, true);
            std::vector<std::string> env = e2e::path_env(path);
            env.insert(env.end(), {"KFL14_SIM=" + dir + "/bench", "KFL14_SIM_COUNTERS=" + dir + "/counters"});
            const test::Result r =
                test::run_program(test::program_path("kfl14"), {"-i"}, dir + "/work", env, dir);
            EXPECT_EQ(r.code, 0) << r.err;
            const std::string counters = test::read_text(dir + "/counters");
            const bool counted = counters.find("\ninterrupts ") != std::string::npos;
            EXPECT_EQ(counted, path == Path::ppdev && std::string(irq) == "7") << counters;
        }
    }
}

// lp holds the port and never lets go: ppdev's shared claim, which raw I/O
// takes too, waits once more for lp's current write, then gives up and
// names the holder; a stop signal during the wait takes the stop path. The
// direct path has no kernel in the way.
TEST_F(PortKinds, AClaimOfAPortThatLpHoldsEndsAfterAFewSeconds)
{
    const std::string held =
        "kfl14: lp prints on /dev/parport0, which it lets go after its current write: waiting 3 seconds more\n"
        "kfl14: cannot claim /dev/parport0: lp has held the port for 6 seconds and does not let go (a print job): "
        "wait until it is done or cancel it, or unload the printer driver (sudo rmmod lp), then try again\n";
    for (Path path : e2e::every_path) {
        SCOPED_TRACE(e2e::path_name(path));
        const std::string dir =
            setup(std::string("held_") + e2e::path_name(path), {"--port-holder", "lp"}, true);
        const test::Result r = kfl14(dir, path, {"-i"});
        EXPECT_EQ(r.code, path == Path::direct ? 0 : 1);
        EXPECT_EQ(r.err, path == Path::direct ? "" : held);
        EXPECT_EQ(r.out.find("Tolvar card found") != std::string::npos, path == Path::direct) << r.out;
        // The banner first, the port that cannot be claimed or not.
        EXPECT_EQ(r.out.rfind(test::banner, 0), 0u) << r.out;
        if (path != Path::direct) {
            EXPECT_EQ(r.out, test::banner);
        }
        EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << test::read_text(dir + "/bench/misuse.log");
    }

    const std::string dir = setup("held_signal", {"--port-holder", "lp"}, true);
    const auto start = std::chrono::steady_clock::now();
    const auto waiting = [&start] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(1);
    };
    const test::Result r =
        test::run_program_and_signal(test::program_path("kfl14"), {"-i"}, dir + "/work",
                                     {"KFL14_IO=ppdev", "KFL14_SIM=" + dir + "/bench"}, dir, waiting, SIGINT);
    EXPECT_EQ(r.code, 128 + SIGINT);
    EXPECT_EQ(r.err, test::stopped_by(SIGINT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900))
        << "it did not wait on";
}

// An idle lp is registered on the port: the exclusive claim is refused,
// and the shared one kfl14 then makes is granted at once. A printing lp
// lets the port go after its current write: kfl14 waits once more for it,
// says so, and goes on. The raw path claims the port the same way.
TEST_F(PortKinds, AnIdleLpLetsTheSharedClaimThroughAndABusyOneLetsGoAfterItsWrite)
{
    for (Path path : {Path::ppdev, Path::raw}) {
        SCOPED_TRACE(e2e::path_name(path));
        const std::string dir =
            setup(std::string("lp_idle_") + e2e::path_name(path), {"--port-holder", "lp-idle"}, true);
        const auto start = std::chrono::steady_clock::now();
        const test::Result r = kfl14(dir, path, {"-i"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Tolvar card found at port1(EPP and SPP)"), std::string::npos) << r.out;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "it waited";
    }

    const std::string dir = setup("lp_busy", {"--port-holder", "lp-busy:4"}, true);
    const test::Result r = kfl14(dir, Path::ppdev, {"-i"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "kfl14: lp prints on /dev/parport0, which it lets go after its current write: waiting 3 seconds "
        "more\n");
    EXPECT_NE(r.out.find("Tolvar card found at port1(EPP and SPP)"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << test::read_text(dir + "/bench/misuse.log");
}

// A run stopped while it waits for lp to let the port go still begins with
// the banner, and says what stopped it; one whose standard output is a
// file of the bench writes nothing into it.
TEST_F(PortKinds, AStopWhileWaitingForThePortBeginsWithTheBanner)
{
    for (Path path : {Path::ppdev, Path::raw}) {
        SCOPED_TRACE(e2e::path_name(path));
        const std::string dir =
            setup(std::string("stop_waiting_") + e2e::path_name(path), {"--port-holder", "lp-busy:30"}, true);
        std::vector<std::string> env = e2e::path_env(path);
        env.push_back("KFL14_SIM=" + dir + "/bench");
        const auto start = std::chrono::steady_clock::now();
        const auto waiting = [&] {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(700);
        };
        const test::Result r = test::run_program_and_signal(test::program_path("kfl14"), {"-i"},
                                                            dir + "/work", env, dir, waiting, SIGTERM);
        EXPECT_EQ(r.code, 128 + SIGTERM) << r.out << r.err;
        EXPECT_EQ(r.out, test::banner);
        EXPECT_EQ(r.err, test::stopped_by(SIGTERM));

        const std::string config = dir + "/bench/config.toml";
        const std::string before = test::read_text(config);
        const auto again = std::chrono::steady_clock::now();
        const auto waiting_again = [&] {
            return std::chrono::steady_clock::now() - again > std::chrono::milliseconds(700);
        };
        const test::Result held = test::run_program_and_signal(
            "/bin/sh", {"-c", "exec \"$0\" -i >> ../bench/config.toml", test::program_path("kfl14")},
            dir + "/work", env, dir, waiting_again, SIGTERM);
        EXPECT_EQ(held.code, 128 + SIGTERM) << held.err;
        EXPECT_EQ(held.err, test::stopped_by(SIGTERM));
        EXPECT_EQ(test::read_text(config), before) << "the banner went into the bench";
    }
}

// Another program asleep in its PPCLAIM holds ppdev's one lock: every ppdev
// call of kfl14 waits until that program gets its port, whichever port
// kfl14 uses, and no signal ends that wait. kfl14 names the program first.
TEST_F(PortKinds, AProgramAsleepInItsClaimIsNamedBeforeKfl14WaitsForIt)
{
    const std::string named =
        "kfl14: ppdev-user (process 4321) is waiting to claim a parallel port and holds the ppdev driver's lock "
        "meanwhile: kfl14 waits (Ctrl-C cannot end it) until that program gets its port; stop it to go on at "
        "once\n";
    for (Path path : {Path::ppdev, Path::raw}) {
        SCOPED_TRACE(e2e::path_name(path));
        const std::string dir =
            setup(std::string("sleeper_") + e2e::path_name(path), {"--ppdev-claim-sleeper", "1"}, true);
        const auto start = std::chrono::steady_clock::now();
        const test::Result r = kfl14(dir, path, {"-i"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, named);
        EXPECT_NE(r.out.find("Tolvar card found"), std::string::npos) << r.out;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
            << "it did not wait";
        EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << test::read_text(dir + "/bench/misuse.log");
    }
    const std::string dir = setup("sleeper_direct", {"--ppdev-claim-sleeper", "1"}, true);
    EXPECT_EQ(kfl14(dir, Path::direct, {"-i"}).err, "") << "no kernel on the direct path";
}

}  // namespace
