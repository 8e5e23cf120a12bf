// The time lines of a long command on a bench that models a port: before
// it, the expected duration from the cost model, within a tenth of what
// the bench's models count on every port chip and backend; after it, the
// time taken.
// The estimate is held against what the bench's kernel models counted for
// the same run (port cycles and system calls at their real-port costs, or
// the paced accesses), and the rest of the run against the same command on
// the direct path, which models no port and shows no time lines.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cost/port_cost.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* flash = "mx16";
    const char* rom_size = "2M";
    std::vector<std::string> env;  // the modelled port: KFL14_IO, KFL14_PACE_NS
    std::vector<std::string> args;
    bool programmed = false;  // the bench's flash holds the image
    bool estimate = true;     // a line with the expected duration; false: the 16-Mbit erase line
    bool shown = true;        // false: no time lines at all
    double program_s = 0;     // the chip's programming time the estimate includes
    const char* port_chip =
        nullptr;  // the bench's port chip (kfl14-sim new --port-chip); nullptr: its default
    // The kernel's software handshake gives ppdev EPP cycles that the direct
    // path, without EPP hardware, does not have: its card report says SPP.
    bool epp_by_software = false;
};

const double mx16_2m_program_s = model::program_seconds(model::Chip::mx16, 0x200000);

const Case cases[] = {
    {.name = "write_ppdev",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-l", "game.gb"},
     .program_s = mx16_2m_program_s},
    {.name = "write_raw", .env = {"KFL14_IO=raw"}, .args = {"-l", "game.gb"}, .program_s = mx16_2m_program_s},
    {.name = "write_win4_raw",
     .flash = "win4",
     .rom_size = "512K",
     .env = {"KFL14_IO=raw"},
     .args = {"-l", "game.gb"},
     .program_s = model::program_seconds(model::Chip::win4, 0x80000)},
    {.name = "verify_ppdev", .env = {"KFL14_IO=ppdev"}, .args = {"-v", "game.gb"}, .programmed = true},
    {.name = "verify_raw", .env = {"KFL14_IO=raw"}, .args = {"-v", "game.gb"}, .programmed = true},
    {.name = "backup_ppdev", .env = {"KFL14_IO=ppdev"}, .args = {"-b", "back.gb"}, .programmed = true},
    {.name = "backup_raw", .env = {"KFL14_IO=raw"}, .args = {"-b", "back.gb"}, .programmed = true},
    // A 1 MB game on the 2 MB chip: announced at most 2048 KB, then revised
    // to the 1024 KB its header gives.
    {.name = "backup_of_half_the_chip_ppdev",
     .rom_size = "1M",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-b", "back.gb"},
     .programmed = true},
    {.name = "backup_of_half_the_chip_raw",
     .rom_size = "1M",
     .env = {"KFL14_IO=raw"},
     .args = {"-b", "back.gb"},
     .programmed = true},
    // A pure EPP chip: no ECR round each of ppdev's calls, fewer cycles.
    {.name = "verify_ppdev_epp_chip",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-v", "game.gb"},
     .programmed = true,
     .port_chip = "epp"},
    {.name = "backup_ppdev_epp_chip",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-b", "back.gb"},
     .programmed = true,
     .port_chip = "epp"},
    {.name = "write_ppdev_epp_chip",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-l", "game.gb"},
     .program_s = mx16_2m_program_s,
     .port_chip = "epp"},
    {.name = "verify_raw_epp_chip",
     .env = {"KFL14_IO=raw"},
     .args = {"-v", "game.gb"},
     .programmed = true,
     .port_chip = "epp"},
    // A port without EPP: the card runs in SPP mode.
    {.name = "backup_raw_spp_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=raw"},
     .args = {"-b", "back.gb"},
     .programmed = true,
     .port_chip = "spp"},
    // Through ppdev the control writes that repeat the lines are not made.
    {.name = "backup_ppdev_spp_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-b", "back.gb"},
     .programmed = true,
     .port_chip = "spp"},
    {.name = "verify_ppdev_spp_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-v", "game.gb"},
     .programmed = true,
     .port_chip = "spp"},
    {.name = "write_win4_ppdev_spp_chip",
     .flash = "win4",
     .rom_size = "512K",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-l", "game.gb"},
     .program_s = model::program_seconds(model::Chip::win4, 0x80000),
     .port_chip = "spp"},
    // No EPP hardware: through ppdev the kernel's software handshake makes
    // the EPP cycles, 5 port cycles a byte; raw I/O goes by SPP.
    {.name = "backup_ppdev_ps2_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-b", "back.gb"},
     .programmed = true,
     .port_chip = "ps2",
     .epp_by_software = true},
    {.name = "verify_ppdev_ecp_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=ppdev"},
     .args = {"-v", "game.gb"},
     .programmed = true,
     .port_chip = "ecp",
     .epp_by_software = true},
    {.name = "backup_raw_ps2_chip",
     .rom_size = "1M",
     .env = {"KFL14_IO=raw"},
     .args = {"-b", "back.gb"},
     .programmed = true,
     .port_chip = "ps2"},
    {.name = "verify_paced",
     .rom_size = "1M",
     .env = {"KFL14_PACE_NS=2000"},
     .args = {"-v", "game.gb"},
     .programmed = true},
    {.name = "erase_ppdev", .env = {"KFL14_IO=ppdev"}, .args = {"-e"}, .estimate = false},
    {.name = "erase_raw", .env = {"KFL14_IO=raw"}, .args = {"-e"}, .estimate = false},
    // Short commands and a short verify below the threshold show none.
    {.name = "identify_ppdev", .env = {"KFL14_IO=ppdev"}, .args = {"-i"}, .shown = false},
    {.name = "identify_raw", .env = {"KFL14_IO=raw"}, .args = {"-i"}, .shown = false},
    {.name = "small_verify_raw",
     .rom_size = "512K",
     .env = {"KFL14_IO=raw"},
     .args = {"-v", "game.gb"},
     .programmed = true,
     .shown = false},
};

uint64_t counter(const std::string& counts, const std::string& key)
{
    std::istringstream in(counts);
    std::string name;
    uint64_t value = 0;
    while (in >> name >> value)
        if (name == key) return value;
    return 0;
}

// What the bench's models counted, at the real port's costs (or the pace).
double modelled_seconds(const std::string& counts, const Case& c)
{
    for (const std::string& e : c.env)
        if (e.rfind("KFL14_PACE_NS=", 0) == 0)
            return static_cast<double>(counter(counts, "writes") + counter(counts, "reads")) *
                   std::stod(e.substr(14)) * 1e-9;
    return static_cast<double>(counter(counts, "port_cycles")) * model::port_cycle_s +
           static_cast<double>(counter(counts, "syscalls")) * model::syscall_s;
}

class TimeLines : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { root_.keep_after_failure(); }

    // A fresh bench in dir, the image in dir/work.
    void make_bench(const std::string& dir, const Case& c)
    {
        fs::create_directories(dir + "/work");
        tool(dir, {"mkrom", "game.gb", "--size", c.rom_size, "--type", "mbc5", "--ram", "128K"});
        std::vector<std::string> args = {"new", dir + "/bench", "--flash", c.flash};
        if (c.programmed) args.insert(args.end(), {"--rom", "game.gb"});
        if (c.port_chip != nullptr) args.insert(args.end(), {"--port-chip", c.port_chip});
        tool(dir, args);
    }
    void tool(const std::string& dir, const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    test::Result kfl14(const std::string& dir, std::vector<std::string> env,
                       const std::vector<std::string>& args)
    {
        env.push_back("KFL14_SIM=" + dir + "/bench");
        env.push_back("KFL14_SIM_COUNTERS=" + dir + "/counters");
        return test::run_program(test::program_path("kfl14"), args, dir + "/work", env, dir);
    }

    test::TempDir root_;
};

TEST_P(TimeLines, AppearOnTheModelledPortAndChangeNothingElse)
{
    const Case& c = GetParam();
    const std::string modelled = root_ / "modelled";
    const std::string direct = root_ / "direct";
    make_bench(modelled, c);
    make_bench(direct, c);
    const test::Result r = kfl14(modelled, c.env, c.args);
    const std::string counts = test::read_text(modelled + "/counters");
    const test::Result plain = kfl14(direct, {}, c.args);

    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::string out = r.out;
    if (c.epp_by_software) {
        const size_t at = out.find("port1(EPP and SPP)");
        ASSERT_NE(at, std::string::npos) << out;
        out.replace(at, 18, "port1(SPP)");
    }
    EXPECT_EQ(out, plain.out);
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(plain.time_lines, "");
    if (!c.shown) {
        EXPECT_EQ(r.time_lines, "");
        return;
    }
    const std::string option = c.args[0];
    std::smatch m;
    if (!c.estimate) {
        const std::regex lines(
            "kfl14: erasing the 16-Mbit chip through [^\n]+\nkfl14: -e took [0-9]+\\.[0-9] s\n");
        EXPECT_TRUE(std::regex_match(r.time_lines, lines)) << r.time_lines;
        return;
    }
    // A backup by the header revises its "at most" once the header is read.
    const std::regex lines("kfl14: " + option +
                           " of (at most )?([0-9]+) KB through [^\n]* mode[^\n]*: about ([0-9.]+) s " +
                           "by the cost model \\(([0-9]+) port accesses[^\n]*\n(kfl14: " + option +
                           " of ([0-9]+) KB, the size the cartridge's header gives: about ([0-9.]+) s by the "
                           "cost model \\(([0-9]+) port accesses\\)\n)?kfl14: " +
                           option + " took [0-9.]+ s, [0-9]+ KB/s\n");
    ASSERT_TRUE(std::regex_match(r.time_lines, m, lines)) << r.time_lines;
    const bool revised = m[5].matched;
    const uint64_t chip_bytes = 0x200000;
    const uint64_t image_bytes = fs::file_size(modelled + "/work/game.gb");
    EXPECT_EQ(revised, option == "-b" && image_bytes < chip_bytes) << r.time_lines;
    const size_t kb = revised ? 6 : 2;
    const size_t seconds_at = revised ? 7 : 3;
    const size_t accesses_at = revised ? 8 : 4;
    EXPECT_EQ(std::stoull(m[kb]) * 1024, image_bytes);
    if (revised) {
        EXPECT_EQ(std::stoull(m[2]) * 1024, chip_bytes) << "announced at most the chip's size";
    }
    const double counted = static_cast<double>(counter(counts, "writes") + counter(counts, "reads"));
    EXPECT_NEAR(std::stod(m[accesses_at]), counted, counted * 0.01);
    if (option == "-l" && std::string(c.flash) == "mx16") {
        EXPECT_NE(r.time_lines.find("after erasing the 16-Mbit chip"), std::string::npos) << r.time_lines;
    }
    // Within a tenth of what the bench's models count, beside the line's
    // rounding (tenths of a second below 10 s, whole seconds above).
    const std::string shown = m[seconds_at];
    const double estimate = std::stod(shown);
    const double rounding = shown.find('.') != std::string::npos ? 0.05 : 0.5;
    const double bench = modelled_seconds(counts, c) + c.program_s;
    EXPECT_NEAR(estimate, bench, bench * 0.1 + rounding) << "the bench's models count " << bench << " s";
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLines, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The rate of a backup counts the bytes it moved, into a FIFO too, where
// no file size tells them: 64 KB of a game on a 2 MB chip, not the chip.
TEST(BackupRate, CountsTheBytesMovedIntoAFifo)
{
    test::TempDir root;
    root.keep_after_failure();
    const std::string dir = root.path();
    fs::create_directories(dir + "/work");
    const auto tool = [&](const std::vector<std::string>& args) {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    };
    ASSERT_NO_FATAL_FAILURE(tool({"mkrom", "game.gb", "--size", "64K", "--type", "mbc5", "--ram", "128K"}));
    ASSERT_NO_FATAL_FAILURE(tool({"new", dir + "/bench", "--flash", "mx16", "--rom", "game.gb"}));
    const std::string fifo = dir + "/work/p";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string drained;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        drained.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    // Paced to last some seconds, so that the time shown to a tenth is
    // close to the time taken.
    const test::Result r = test::run_program(test::program_path("kfl14"), {"-b", "p"}, dir + "/work",
                                             {"KFL14_SIM=" + dir + "/bench", "KFL14_PACE_NS=20000"}, dir);
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(drained.size(), 65536u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.time_lines, m, std::regex("kfl14: -b took ([0-9.]+) s, ([0-9]+) KB/s\n")))
        << r.time_lines;
    const double kb = std::stod(m[1]) * std::stod(m[2]);
    EXPECT_NEAR(kb, 64, 64 * 0.1) << r.time_lines;
}

// Through ppdev in EPP mode the kernel's calls cost more than one port
// cycle each: a one-byte EPP call 3 on a pure EPP chip and 9 on an ECP+EPP
// chip, a block call its bytes and the same overhead; in SPP mode a control
// write that repeats the lines costs nothing. The cost model's port
// time, with the calls' cycles of the chip the run met, comes within a
// tenth of what the bench's kernel models counted for the same run.
TEST(CostModel, PpdevCallsCostTheCyclesTheKernelMakesOfThem)
{
    test::TempDir root;
    root.keep_after_failure();
    struct Row {
        const char* chip;
        unsigned call_cycles;
        const char* args[2];
        unsigned byte_cycles = 1;
    };
    for (const Row& row :
         {Row{"epp", model::epp_call_cycles_epp, {"-v", "game.gb"}},
          Row{"ecp-epp", model::epp_call_cycles_ecp_epp, {"-v", "game.gb"}},
          Row{"epp", model::epp_call_cycles_epp, {"-lsa", "game.sav"}},
          Row{"ecp-epp", model::epp_call_cycles_ecp_epp, {"-lsa", "game.sav"}},
          // No EPP hardware: the kernel's software handshake.
          Row{"ps2", model::epp_call_cycles_software, {"-v", "game.gb"}, model::epp_byte_cycles_software},
          Row{"ps2", model::epp_call_cycles_software, {"-lsa", "game.sav"}, model::epp_byte_cycles_software},
          // SPP mode: no EPP call, but control writes that repeat the
          // lines make no call at all.
          Row{"spp", model::epp_call_cycles_epp, {"-v", "game.gb"}},
          Row{"spp", model::epp_call_cycles_epp, {"-lsa", "game.sav"}}}) {
        SCOPED_TRACE(std::string(row.chip) + " " + row.args[0]);
        const std::string dir = root / (std::string(row.chip) + row.args[0]);
        fs::create_directories(dir + "/work");
        auto tool = [&dir](const std::vector<std::string>& args) {
            const test::Result r =
                test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
            ASSERT_EQ(r.code, 0) << r.err;
        };
        tool({"mkrom", "game.gb", "--size", "512K", "--type", "mbc5", "--ram", "128K"});
        tool({"new", dir + "/bench", "--flash", "mx16", "--rom", "game.gb", "--port-chip", row.chip});
        test::write_text(dir + "/work/game.sav", std::string(128 * 1024, '\x5a'));
        const test::Result r = test::run_program(
            test::program_path("kfl14"), {row.args[0], row.args[1]}, dir + "/work",
            {"KFL14_IO=ppdev", "KFL14_SIM=" + dir + "/bench", "KFL14_SIM_COUNTERS=" + dir + "/counters"},
            dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const bool spp = std::string(row.chip) == "spp";
        ASSERT_NE(r.out.find(spp ? "(SPP)" : "(EPP and SPP)"), std::string::npos) << r.out;
        const std::string counts = test::read_text(dir + "/counters");
        const double counted = static_cast<double>(counter(counts, "port_cycles")) * model::port_cycle_s +
                               static_cast<double>(counter(counts, "syscalls")) * model::syscall_s;

        model::Hardware hw;
        hw.first_bytes[0] = 0;
        hw.epp = !spp;
        const bool verify = std::string(row.args[0]) == "-v";
        model::Expect expect = model::run_sized(verify ? model::Command::verify : model::Command::load_sram,
                                                hw, verify ? 0x80000 : 0);
        expect.delays = {};
        const model::Port port{
            .way = model::Way::ppdev, .epp_call_cycles = row.call_cycles, .epp_byte_cycles = row.byte_cycles};
        EXPECT_NEAR(model::port_seconds(expect, port), counted, counted * 0.1);
        if (spp) {
            // Every call but the few of opening and claiming the port.
            const auto calls = static_cast<double>(expect.count.total() - expect.calls.left_out);
            EXPECT_NEAR(calls, static_cast<double>(counter(counts, "syscalls")), 32);
        }
    }
}

}  // namespace
