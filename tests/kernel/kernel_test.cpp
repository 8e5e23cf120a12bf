// kfl14 through the real kernel: Debian's kernel boots in QEMU, its own
// parport_pc finds QEMU's printer port and ppdev gives it to kfl14, and the
// port's cycles reach a bench's card through the pass-through library. The
// same commands then run on a copy of the bench through the bench's models
// of the kernel; their output, the benches and the port cycles must agree,
// the cycles as QEMU passes them on.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/kernel/cycles.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint16_t base = 0x378;
constexpr uint8_t start_mark = 0x10;
constexpr uint8_t end_mark = 0x30;

std::string on_path(const std::string& name)
{
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"})
        if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0)
            return std::string(dir) + "/" + name;
    return "";
}

// The rig's parts; reason() says what is missing.
struct Rig {
    std::string dir = KFL14_RIG_DIR;
    std::string scripts = KFL14_RIG_SCRIPTS;
    std::string kernel = dir + "/kernel";
    std::string preload = dir + "/libkfl14_rig_port.so";
    std::string rig_kfl14 = dir + "/kfl14/bin/kfl14";
    std::string qemu = on_path("qemu-system-x86_64");

    std::string reason() const
    {
        if (qemu.empty()) return "no qemu-system-x86_64 (apt-get install qemu-system-x86)";
        if (!test::file_exists("/bin/busybox")) return "no /bin/busybox (apt-get install busybox-static)";
        if (on_path("cpio").empty()) return "no cpio (apt-get install cpio)";
        for (const char* file : {"vmlinuz", "parport.ko", "parport_pc.ko", "ppdev.ko"})
            if (!test::file_exists(kernel + "/" + file))
                return "the kernel's files are not in " + kernel +
                       " (KernelRig.KernelFiles could not take them from Debian's linux-image-amd64)";
        return "";
    }
};

struct GuestRun {
    std::string io;  // KFL14_IO
    std::vector<std::string> args;
    std::string output;  // a file the run writes, compared with the model's
};

struct Case {
    std::string name;
    std::string flash;  // win4 or mx16
    std::string io;
    bool rig_build;     // kfl14 built for the rig (EPP rest values 0x04/0x24)
    std::string found;  // the card report of the first run
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

std::string shell_quoted(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) text += " '" + w + "'";
    return text;
}

// The guest's script: each run between two marks on the data register, its
// exit status, its standard output and the SHA-1 of the file it wrote.
std::string guest_script(const std::vector<GuestRun>& runs)
{
    std::string s =
        "mark() { for b in 0 75 70 76 $1; do printf \"\\\\$(printf %o $b)\" | "
        "dd of=/dev/port bs=1 count=1 seek=888 conv=notrunc 2>/dev/null; done; }\n";
    for (size_t n = 0; n < runs.size(); ++n) {
        const std::string i = std::to_string(n);
        s += "mark " + std::to_string(start_mark + n) + "\n";
        s += "KFL14_IO=" + runs[n].io + " KFL14_VERBOSE=1 kfl14" + shell_quoted(runs[n].args) +
             " >/tmp/out 2>/tmp/err\n";
        s += "status=$?\n";
        s += "mark " + std::to_string(end_mark + n) + "\n";
        s += "echo \"--- run " + i + " status $status\"\n";
        s += "echo \"--- run " + i + " stdout\"; cat /tmp/out; echo; echo \"--- run " + i + " end\"\n";
        s += "echo \"--- run " + i + " stderr\"; cat /tmp/err\n";
        s += "echo \"--- run " + i + " kernel log $(dmesg -c | grep -c 'use data_reverse for this')\"\n";
        if (!runs[n].output.empty())
            s += "echo \"--- run " + i + " sha1 $(sha1sum " + runs[n].output + ")\"\n";
    }
    return s;
}

std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos) return "(missing: " + from + ")";
    const size_t end = text.find(to, start + from.size());
    if (end == std::string::npos) return "(missing: " + to + ")";
    return text.substr(start + from.size(), end - start - from.size());
}

std::string without_cr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

std::string sha1_of(const std::string& path)
{
    const test::Result r = test::run_program(on_path("sha1sum"), {path}, ".");
    return r.out.substr(0, r.out.find(' '));
}

// The port as the guest's kernel finds QEMU's: an EPP chip without ECR, on
// irq 7. no_epp: one where EPP finds no card, as QEMU's port at the
// control values of real ports.
void make_bench(const std::string& dir, const std::string& flash, bool no_epp = false)
{
    std::vector<std::string> args = {"new", dir,          "--flash", flash,    "--port-chip",
                                     "epp", "--port-irq", "7",       "--sram", "32K"};
    if (no_epp) args.push_back("--no-epp");
    const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, ".");
    ASSERT_EQ(r.code, 0) << r.err;
}

bool sim_set(const std::string& dir, const std::string& key, const std::string& value)
{
    return test::run_program(test::program_path("kfl14-sim"), {"set", dir, key, value}, ".").code == 0;
}

class KernelRig : public ::testing::TestWithParam<Case> {};

TEST_P(KernelRig, CommandsRunThroughTheRealKernelAsThroughTheModel)
{
    const Rig rig;
    if (const std::string reason = rig.reason(); !reason.empty()) GTEST_SKIP() << reason;
    const Case& c = GetParam();
    test::TempDir tmp;
    tmp.keep_after_failure();
    const std::string kfl14 = c.rig_build ? rig.rig_kfl14 : test::program_path("kfl14");

    // A 64 KB image and a 32 KB save: every command moves little.
    test::write_bytes(tmp / "game.gb", test::make_image({.size = 0x10000,
                                                         .type = 0x1B,
                                                         .rom_code = 0x01,
                                                         .ram_code = 0x03,
                                                         .title = "KERNEL RIG",
                                                         .seed = 27}));
    test::write_bytes(tmp / "save.sav", test::random_bytes(0x8000, 27));
    const std::vector<GuestRun> runs = {{c.io, {"-i"}, ""},
                                        {c.io, {"-l", "game.gb"}, ""},
                                        {c.io, {"-v", "game.gb"}, ""},
                                        {c.io, {"-b", "backup.gb"}, "backup.gb"},
                                        {c.io, {"-lsa", "save.sav"}, ""},
                                        {c.io, {"-bsa", "saved.sav"}, "saved.sav"}};
    make_bench(tmp / "bench", c.flash);
    make_bench(tmp / "model-bench", c.flash, !c.rig_build);
    test::write_text(tmp / "guest.sh", guest_script(runs));

    const auto started = std::chrono::steady_clock::now();
    // Not through the test library's runner, which gives a program a
    // minute: six guests side by side on a small machine may need more.
    const std::string command =
        "cd '" + tmp.path() + "' && timeout 170 /bin/sh" +
        shell_quoted({rig.scripts + "/boot.sh", rig.kernel, rig.preload, tmp / "bench", tmp / "cycles",
                      tmp.path(), tmp / "guest.sh", kfl14, "--", tmp / "game.gb", tmp / "save.sav"}) +
        " </dev/null >'" + tmp / "console" + "' 2>'" + tmp / "boot-errors" + "'";
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string console = without_cr(test::read_text(tmp / "console"));
    ASSERT_EQ(status, 0) << console << test::read_text(tmp / "boot-errors");
    const size_t line = console.find("parport0: PC-style at 0x378");
    ASSERT_NE(line, std::string::npos) << console;
    std::cout << console.substr(line, console.find('\n', line) - line) << "\n";
    std::cout << "boot with " << runs.size() << " runs: " << seconds << " s\n";

    // The same runs on the model's bench, files in a folder of their own.
    const std::string host = tmp / "host";
    std::filesystem::create_directory(host);
    std::filesystem::copy(tmp / "game.gb", host + "/game.gb");
    std::filesystem::copy(tmp / "save.sav", host + "/save.sav");
    const std::vector<rig::Cycle> kernel_cycles = rig::parse_cycles(test::read_text(tmp / "cycles"));
    if (c.rig_build && c.io == std::string("ppdev")) {
        // parport_pc's probes when the guest loads it, before the first
        // run's mark: the model's on a bench that is found as QEMU's port is
        // (Plug and Play, pure EPP, irq 7), through QEMU's view.
        const std::optional<size_t> first = rig::find_mark(kernel_cycles, base, start_mark);
        ASSERT_TRUE(first) << "no start mark of the first run in the kernel's cycles";
        const size_t probes = *first + 1 - rig::mark_writes(base, start_mark).size();
        const std::vector<rig::Cycle> kernel_probes = rig::comparable(
            {kernel_cycles.begin(), kernel_cycles.begin() + static_cast<std::ptrdiff_t>(probes)}, base);
        make_bench(tmp / "probes-bench", c.flash);
        ASSERT_TRUE(sim_set(tmp / "probes-bench", "kernel_load_probes", "true"));
        ASSERT_TRUE(sim_set(tmp / "probes-bench", "port1.pnp", "true"));
        std::filesystem::create_directory(tmp / "probes");
        const test::Result probed = test::run_program(kfl14, {"-i"}, tmp / "probes",
                                                      {"KFL14_SIM=" + tmp / "probes-bench", "KFL14_IO=ppdev",
                                                       "KFL14_SIM_CYCLES=" + tmp / "probes-cycles"});
        EXPECT_EQ(probed.code, 0) << probed.err;
        EXPECT_NE(probed.out.find(c.found), std::string::npos)
            << "not found after the probes: " << probed.out;
        rig::QemuPort qemu{.base = base};
        std::vector<rig::Cycle> model_probes =
            rig::qemu_view(rig::parse_cycles(test::read_text(tmp / "probes-cycles")), qemu);
        // How often a poll reads the status depends on the kernel's timing
        // (101 and 105 reads in one boot): a run of equal status reads
        // counts once.
        const auto polls_once = [](std::vector<rig::Cycle> cycles) {
            const auto same_read = [](const rig::Cycle& a, const rig::Cycle& b) {
                return a == b && !a.write && a.address == base + 1;
            };
            cycles.erase(std::unique(cycles.begin(), cycles.end(), same_read), cycles.end());
            return cycles;
        };
        const std::vector<rig::Cycle> kernel_polls = polls_once(kernel_probes);
        model_probes = polls_once(model_probes);
        model_probes.resize(std::min(model_probes.size(), kernel_polls.size()));
        EXPECT_EQ(rig::first_difference(kernel_polls, model_probes), "");
        std::cout << "parport_pc's load probes: " << kernel_probes.size() << " cycles from the kernel\n";
    }
    size_t from = 0;
    for (size_t n = 0; n < runs.size(); ++n) {
        SCOPED_TRACE("kfl14" + shell_quoted(runs[n].args) + " through " + runs[n].io);
        const std::string i = std::to_string(n);
        const std::string cycles_file = tmp / ("model-cycles-" + i);
        const test::Result model =
            test::run_program(kfl14, runs[n].args, host,
                              {"KFL14_SIM=" + tmp / "model-bench", "KFL14_IO=" + runs[n].io,
                               "KFL14_SIM_CYCLES=" + cycles_file});
        EXPECT_EQ(between(console, "--- run " + i + " status ", "\n"), std::to_string(model.code));
        EXPECT_EQ(model.code, 0) << model.err;
        const std::string guest_out =
            between(console, "--- run " + i + " stdout\n", "--- run " + i + " end\n");
        EXPECT_EQ(guest_out, model.out + "\n") << between(console, "--- run " + i + " stderr\n", "--- ");
        const std::string guest_err = between(console, "--- run " + i + " stderr\n", "--- ");
        EXPECT_NE(guest_err.find("kfl14: backend of port 0x378: " + runs[n].io + "\n"), std::string::npos)
            << guest_err;
        if (n == 0) {
            EXPECT_NE(guest_out.find(c.found), std::string::npos) << guest_out;
        }
        // The data lines turn by PPDATADIR: nothing of the run is in the
        // kernel's log ("use data_reverse for this!").
        EXPECT_EQ(between(console, "--- run " + i + " kernel log ", "\n"), "0");
        if (!runs[n].output.empty()) {
            EXPECT_EQ(between(console, "--- run " + i + " sha1 ", " "), sha1_of(host + "/" + runs[n].output));
        }

        if (!c.rig_build) continue;
        // The run's window: from its start mark to its end mark, which the
        // model's cycles are given too, so that QEMU's view of them applies
        // to the marks' writes as to the kernel's.
        const std::optional<size_t> start =
            rig::find_mark(kernel_cycles, base, static_cast<uint8_t>(start_mark + n), from);
        ASSERT_TRUE(start) << "no start mark of run " << n << " in the kernel's cycles";
        const std::optional<size_t> end =
            rig::find_mark(kernel_cycles, base, static_cast<uint8_t>(end_mark + n), *start);
        ASSERT_TRUE(end) << "no end mark of run " << n << " in the kernel's cycles";
        rig::QemuPort qemu_at_start{.base = base, .data = static_cast<uint8_t>(start_mark + n)};
        for (size_t k = 0; k < *start; ++k)
            if (kernel_cycles[k].address == base + 2 && kernel_cycles[k].write)
                qemu_at_start.control = kernel_cycles[k].value & 0x3F;
        const auto through_qemu = [&](const std::string& file) {
            std::vector<rig::Cycle> cycles = rig::parse_cycles(test::read_text(file));
            const std::vector<rig::Cycle> mark = rig::mark_writes(base, static_cast<uint8_t>(end_mark + n));
            cycles.insert(cycles.end(), mark.begin(), mark.end());
            rig::QemuPort qemu = qemu_at_start;
            return rig::qemu_view(cycles, qemu);
        };
        const std::vector<rig::Cycle> expected = through_qemu(cycles_file);
        const std::vector<rig::Cycle> got =
            rig::comparable({kernel_cycles.begin() + static_cast<std::ptrdiff_t>(*start + 1),
                             kernel_cycles.begin() + static_cast<std::ptrdiff_t>(*end + 1)},
                            base);
        EXPECT_EQ(rig::first_difference(got, expected), "");
        if (n == 0) {
            // The comparison sees a model that differs from the kernel: a
            // port without an interrupt, whose claim leaves bit 4 clear.
            make_bench(tmp / "irq-less-bench", c.flash);
            ASSERT_TRUE(sim_set(tmp / "irq-less-bench", "port1.irq", "none"));
            const test::Result irq_less =
                test::run_program(kfl14, runs[n].args, host,
                                  {"KFL14_SIM=" + tmp / "irq-less-bench", "KFL14_IO=" + runs[n].io,
                                   "KFL14_SIM_CYCLES=" + tmp / "irq-less-cycles"});
            ASSERT_EQ(irq_less.code, 0) << irq_less.err;
            const std::string difference = rig::first_difference(got, through_qemu(tmp / "irq-less-cycles"));
            EXPECT_NE(difference.find("0x37a w 1"), std::string::npos) << difference;
            std::cout << "the same run on a port without an interrupt differs at " << difference << "\n";
        }
        std::cout << "kfl14" << shell_quoted(runs[n].args) << ": " << got.size()
                  << " cycles from the kernel, " << between(console, "--- run " + i + " kernel log ", "\n")
                  << " lines of \"use data_reverse for this!\" in its log\n";
        from = *end;
    }
    // What the cards hold after the runs: the same on both benches, the
    // image and the save where the runs put them.
    for (const char* file : {"rom.bin", "sram.bin"})
        EXPECT_TRUE(test::read_bytes(tmp / "bench/" + file) == test::read_bytes(tmp / "model-bench/" + file))
            << file << " differs between the benches";
    const std::vector<uint8_t> rom = test::read_bytes(tmp / "bench/rom.bin");
    const std::vector<uint8_t> game = test::read_bytes(tmp / "game.gb");
    ASSERT_GE(rom.size(), game.size());
    EXPECT_TRUE(std::equal(game.begin(), game.end(), rom.begin())) << "the image is not in the rig's flash";
    EXPECT_EQ(test::read_bytes(tmp / "bench/sram.bin"), test::read_bytes(tmp / "save.sav"));
}

// kfl14 built for the rig runs in EPP mode through QEMU's port; the kfl14
// of this build, with the control values of real ports, finds no EPP there
// (QEMU passes no EPP cycle at them) and runs in SPP mode, which the
// bench's models would not: its cycles are not compared.
const Case cases[] = {
    {"PpdevMacronix", "mx16", "ppdev", true, "Tolvar card found at port1(EPP and SPP)"},
    {"PpdevWinbond", "win4", "ppdev", true, "Tolvar card found at port1(EPP and SPP)"},
    {"RawMacronix", "mx16", "raw", true, "Tolvar card found at port1(EPP and SPP)"},
    {"RawWinbond", "win4", "raw", true, "Tolvar card found at port1(EPP and SPP)"},
    {"SppPpdevMacronix", "mx16", "ppdev", false, "Tolvar card found at port1(SPP)"},
    {"SppRawWinbond", "win4", "raw", false, "Tolvar card found at port1(SPP)"},
};

INSTANTIATE_TEST_SUITE_P(Boots, KernelRig, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
