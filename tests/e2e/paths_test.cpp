// The real binary on benches of each port chip, through each path to the
// bench's ports: every command gives the same output, exit status, files,
// trace and card state whichever path it takes; a ppdev run leaves the
// lines where end_port left them, on a signal too; and a card that dies in
// EPP mode ends the command with one line on standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/bench_path.h"
#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Path;

std::string slurp(const std::string& path) { return test::read_text(path); }

// The saved state, to compare between paths. On a chip without EPP the
// kernel's software handshake leaves its own traces (the data latch, the
// byte the card presented to its read strobes), and the direct path's EPP
// accesses leave the chip's time-out flag set: those lines are left out.
std::string card_state(const std::string& state, const std::string& chip)
{
    std::istringstream in(state);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        bool traces = line.rfind("port0.data ", 0) == 0 || line.rfind("port0.timeout ", 0) == 0 ||
                      line.rfind("card.presented ", 0) == 0;
        if (chip != "spp" || !traces) kept += line + "\n";
    }
    return kept;
}

class Paths : public testing::Test {
protected:
    void SetUp() override { root_.keep_after_failure(); }

    // A working directory with the test image and a bench in it.
    std::string setup(const std::string& name, std::vector<std::string> bench)
    {
        const std::string dir = root_ / name;
        fs::create_directories(dir + "/work");
        tool(dir, {"mkrom", "game.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"});
        bench.insert(bench.begin(), {"new", dir + "/bench"});
        tool(dir, bench);
        return dir;
    }
    void tool(const std::string& dir, const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    test::Result kfl14(const std::string& dir, Path path, const std::vector<std::string>& args,
                       std::vector<std::string> env = {})
    {
        std::vector<std::string> more = e2e::path_env(path);
        env.insert(env.end(), more.begin(), more.end());
        env.push_back("KFL14_SIM=" + dir + "/bench");
        return test::run_program(test::program_path("kfl14"), args, dir + "/work", env, dir);
    }
    std::string show(const std::string& dir)
    {
        return test::run_program(test::program_path("kfl14-sim"), {"show", dir + "/bench"}, dir, {}, dir).out;
    }

    test::TempDir root_;
};

// One command, the file it leaves to compare, and its standard error.
struct Command {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // below work/, or nullptr
    const char* err = "";
};

const Command commands[] = {
    {"write", {"-l", "game.gb"}, nullptr},
    {"verify", {"-v", "game.gb"}, nullptr, "{hashes game.gb}"},
    {"backup", {"-b", "back.gb"}, "back.gb", "{hashes back.gb}"},
    {"backup_all", {"-ba", "all.gb"}, "all.gb", "{hashes all.gb}{hashes all.gb 65536}"},
    {"save_sram", {"-bsa", "save.sav"}, "save.sav"},
    {"load_sram_bank",
     {"-ls3", "game.gb"},
     nullptr,
     "kfl14: game.gb holds 65536 bytes: a one-bank file holds exactly 8192; give the save of one bank\n"},
    {"erase", {"-e"}, nullptr},
    {"identify", {"-i"}, nullptr},
    {"sram_test", {"-tsf"}, nullptr},
    {"usage", {"-E"}, nullptr},
};

class OnChip : public Paths, public testing::WithParamInterface<std::string> {};
INSTANTIATE_TEST_SUITE_P(Chips, OnChip, testing::ValuesIn(e2e::every_chip), [](const auto& p) {
    std::string name = p.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

TEST_P(OnChip, EveryCommandIsTheSameOnEveryPath)
{
    const std::string chip = GetParam();
    {
        for (const char* flash : {"win4", "mx16"}) {
            std::vector<std::string> bench = {"--flash", flash, "--port-chip", chip, "--rom", "game.gb"};
            for (const Command& c : commands) {
                SCOPED_TRACE(chip + " " + flash + " " + c.name);
                std::string direct_out, direct_trace, direct_file, direct_state, direct_rom, direct_sram;
                int direct_code = -1;
                for (Path path : e2e::every_path) {
                    SCOPED_TRACE(e2e::path_name(path));
                    const std::string dir =
                        setup(chip + "_" + flash + "_" + c.name + "_" + e2e::path_name(path), bench);
                    const std::string trace = dir + "/trace.txt";
                    const test::Result r = kfl14(dir, path, c.args, {"KFL14_TRACE=" + trace});
                    if (c.name != std::string("usage")) {
                        EXPECT_EQ(r.err, test::with_hash_lines(c.err, dir + "/work"));
                    }
                    EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << slurp(dir + "/bench/misuse.log");
                    EXPECT_NE(
                        show(dir).find("[port lines]\nport1 control 0x04 (nWrite high, nDataStrobe high, "
                                       "nAddrStrobe high, nInit high)\n"),
                        std::string::npos)
                        << show(dir);
                    const std::string file = c.file ? slurp(dir + "/work/" + c.file) : "";
                    if (path == Path::direct) {
                        direct_out = r.out;
                        direct_code = r.code;
                        direct_trace = slurp(trace);
                        direct_file = file;
                        direct_state = card_state(slurp(dir + "/bench/state"), chip);
                        direct_rom = slurp(dir + "/bench/rom.bin");
                        direct_sram = slurp(dir + "/bench/sram.bin");
                        if (r.code != 2) {
                            EXPECT_NE(r.out.find(chip == "spp" ? "(SPP)" : "(EPP and SPP)"),
                                      std::string::npos)
                                << r.out;
                        }
                        continue;
                    }
                    EXPECT_EQ(r.out, direct_out);
                    EXPECT_EQ(r.code, direct_code);
                    EXPECT_TRUE(slurp(trace) == direct_trace) << "the logical accesses differ";
                    EXPECT_TRUE(file == direct_file);
                    EXPECT_EQ(card_state(slurp(dir + "/bench/state"), chip), direct_state);
                    EXPECT_TRUE(slurp(dir + "/bench/rom.bin") == direct_rom);
                    EXPECT_TRUE(slurp(dir + "/bench/sram.bin") == direct_sram);
                }
            }
        }
    }
}

// A chip that never finishes erasing keeps "-e" polling until the signal.
// Without a card the run ends after the probe's last EPP read, with no
// end_port: the lines rest where that read left them, which through ppdev
// on a chip with an ECR is the kernel's own 0x04. On a chip whose data
// lines cannot turn round, ppdev makes no EPP read at all.
TEST_F(Paths, APpdevRunLeavesTheLinesAsTheDirectRunDoesOnEveryWayOut)
{
    struct Way {
        const char* name;
        std::vector<std::string> bench;
        std::vector<std::string> args;
        int signal;
        int code;
    };
    const Way ways[] = {
        {"normal_end", {}, {"-i"}, 0, 0},
        {"failure", {"--flash", "none", "--rom", "game.gb", "--sram", "32K"}, {"-i"}, 0, 1},
        {"usage", {}, {"-E"}, 0, 2},
        {"no_card", {"--card-port", "0"}, {"-i"}, 0, 1},
        {"signal", {"--busy-forever"}, {"-e"}, SIGTERM, 128 + SIGTERM},
    };
    for (const std::string& chip : e2e::every_chip) {
        for (const Way& w : ways) {
            SCOPED_TRACE(chip + " " + w.name);
            std::string direct_lines;
            for (Path path : e2e::every_path) {
                SCOPED_TRACE(e2e::path_name(path));
                std::vector<std::string> bench = w.bench;
                bench.insert(bench.end(), {"--port-chip", chip});
                const std::string dir = setup(chip + "_" + w.name + "_" + e2e::path_name(path), bench);
                const std::string trace = dir + "/trace.txt";
                test::Result r;
                if (w.signal == 0) {
                    r = kfl14(dir, path, w.args);
                } else {
                    std::vector<std::string> env = e2e::path_env(path);
                    env.insert(env.end(), {"KFL14_SIM=" + dir + "/bench", "KFL14_TRACE=" + trace});
                    const auto polling = [&trace] {
                        std::error_code ignored;
                        const auto size = fs::file_size(trace, ignored);
                        return !ignored && size > (1u << 18);
                    };
                    r = test::run_program_and_signal(test::program_path("kfl14"), w.args, dir + "/work", env,
                                                     dir, polling, w.signal);
                }
                EXPECT_EQ(r.code, w.code) << r.err;
                const std::string shown = show(dir);
                const size_t at = shown.find("[port lines]\n");
                ASSERT_NE(at, std::string::npos);
                const std::string lines = shown.substr(at, shown.find("\n\n", at) - at);
                if (path == Path::direct) {
                    direct_lines = lines;
                    if (w.code != 1 || w.bench.empty()) {
                        EXPECT_NE(lines.find("control 0x04"), std::string::npos) << lines;
                    }
                } else if (path == Path::ppdev && std::string(w.name) == "no_card" && chip == "ecp-epp") {
                    EXPECT_NE(
                        lines.find(
                            "control 0x04 (nWrite high, nDataStrobe high, nAddrStrobe high, nInit high"),
                        std::string::npos)
                        << lines;
                } else {
                    EXPECT_EQ(lines, direct_lines);
                }
                EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << slurp(dir + "/bench/misuse.log");
            }
        }
    }
}

// The card stops answering part-way through each command, in EPP mode.
struct Loss {
    const char* name;
    std::vector<std::string> args;
    const char* success;  // the command's message on success
};

const Loss losses[] = {
    {"backup", {"-b", "back.gb"}, "Backup Rom success"},
    {"backup_all", {"-ba", "all.gb"}, "Backup Rom success"},
    {"save_sram", {"-bsa", "save.sav"}, "saved"},
    {"write", {"-l", "game.gb"}, "verify cart ok"},
    {"verify", {"-v", "game.gb"}, "verify cart ok"},
    {"load_sram", {"-lsa", "game.gb"}, "write sram"},
};

TEST_F(Paths, ALostCardEndsTheCommandWithOneLineAndTheCardSentToIdle)
{
    const std::string line =
        "kfl14: the card stopped answering on port 0x378 (EPP time-out): check the cable and "
        "the card's power, then run the command again\n";
    for (const std::string& chip : e2e::epp_chips) {
        for (const Loss& l : losses) {
            for (const char* after : {"3000", "40000"}) {
                for (Path path : e2e::every_path) {
                    SCOPED_TRACE(chip + " " + l.name + " after " + after + " " + e2e::path_name(path));
                    const std::string dir =
                        setup(chip + "_" + l.name + "_" + after + "_" + e2e::path_name(path),
                              {"--flash", "mx16", "--rom", "game.gb", "--port-chip", chip,
                               "--card-dies-after", after});
                    const std::string trace = dir + "/trace.txt";
                    const test::Result r = kfl14(dir, path, l.args, {"KFL14_TRACE=" + trace});
                    EXPECT_EQ(r.code, 1);
                    EXPECT_EQ(r.err, line);
                    EXPECT_EQ(r.out.find(l.success), std::string::npos) << r.out;
                    EXPECT_EQ(r.out.find("error"), std::string::npos)
                        << "no message about data that never came";
                    // end_port in EPP mode, the last accesses of the run.
                    const std::string text = slurp(trace);
                    const std::string idle =
                        "out 0x037a 0x01\nout 0x037b 0x02\nout 0x037a 0x01\n"
                        "out 0x037c 0x00\nout 0x037a 0x04\n";
                    ASSERT_GE(text.size(), idle.size());
                    EXPECT_EQ(text.substr(text.size() - idle.size()), idle);
                    EXPECT_FALSE(fs::exists(dir + "/bench/misuse.log")) << slurp(dir + "/bench/misuse.log");
                    // The bench serves the next run; a short one, before the card goes again.
                    const test::Result next = kfl14(dir, path, {"-i"});
                    EXPECT_EQ(next.code, 0) << next.err;
                    EXPECT_NE(next.out.find("(EPP and SPP)"), std::string::npos) << next.out;
                }
            }
        }
    }
}

// After a lost card the port's time-out flag stays set until cleared;
// whatever clears it on this chip, the next run clears it, finds the card
// in EPP mode and takes no old time-out for a new one.
TEST_F(Paths, TheNextRunClearsTheTimeOutWhateverClearsItOnTheChip)
{
    for (const char* clear : {"read", "write1", "write0"}) {
        for (const char* sticky : {"false", "true"}) {
            for (Path path : e2e::every_path) {
                SCOPED_TRACE(std::string(clear) + " sticky " + sticky + " " + e2e::path_name(path));
                const std::string dir = setup(std::string(clear) + "_" + sticky + "_" + e2e::path_name(path),
                                              {"--flash", "mx16", "--rom", "game.gb", "--card-dies-after",
                                               "30000", "--set", std::string("port1.timeout_clear=") + clear,
                                               "--set", std::string("port1.timeout_sticky=") + sticky});
                const test::Result lost = kfl14(dir, path, {"-b", "back.gb"});
                ASSERT_EQ(lost.code, 1) << lost.out;
                tool(dir, {"set", dir + "/bench", "faults.card_dies_after", "-1"});
                const test::Result next = kfl14(dir, path, {"-b", "back.gb"});
                EXPECT_EQ(next.code, 0) << next.err;
                EXPECT_EQ(next.err, test::hash_line(dir + "/work", "back.gb"));
                EXPECT_NE(next.out.find("(EPP and SPP)"), std::string::npos) << next.out;
                EXPECT_NE(next.out.find("Backup Rom success"), std::string::npos) << next.out;
                EXPECT_EQ(slurp(dir + "/work/back.gb"), slurp(dir + "/work/game.gb"));
            }
        }
    }
}

// SPP mode has no handshake: the card's register test at the end of each
// bank tells a card that has gone from one that reads 0xFF, on every path
// to the port, and the backup that was there before stays.
TEST_F(Paths, InSppModeALostCardEndsTheRun)
{
    for (Path path : e2e::every_path) {
        SCOPED_TRACE(e2e::path_name(path));
        const std::string dir = setup(
            "spp_" + e2e::path_name(path),
            {"--flash", "mx16", "--rom", "game.gb", "--port-chip", "spp", "--card-dies-after", "400000"});
        const std::string older(40000, 'o');
        test::write_text(dir + "/work/back.gb", older);
        const test::Result r = kfl14(dir, path, {"-b", "back.gb"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err,
                  "kfl14: the card stopped answering on port 0x378 (its address registers no longer read "
                  "back): check the cable and the card's power, then run the command again\n");
        EXPECT_EQ(r.out.find("Backup Rom success"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(dir + "/work/back.gb"), older);
    }
}

}  // namespace
