// The comparison of the kernel's cycles with the model's: QEMU's view of a
// guest's accesses, the marks that bound a run, and the report of the
// first difference.
#include "tests/kernel/cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using rig::Cycle;

// Checks the cycle helpers on short hand-written lists, then the files that real runs of kfl14
// leave behind. Accesses go through qemu_view with a QemuPort that carries the register state, and
// first_difference compares the outcome with the expected list, an empty string meaning that they
// agree. Finding marks, wording a difference and parsing text have tests of their own. The last
// two tests have kfl14-sim make a bench in a temporary directory, run kfl14 against it and read
// back its trace or cycles.
constexpr uint16_t data = 0x378;
constexpr uint16_t status = 0x379;
constexpr uint16_t control = 0x37a;
constexpr uint16_t epp_data = 0x37c;

Cycle w(uint16_t address, uint8_t value) { return {address, true, value}; }
Cycle r(uint16_t address, uint8_t value) { return {address, false, value}; }

TEST(KernelRigCycles, QemuPassesOnWhatChangesTheLinesAndEveryReadButControls)
{
    struct Row {
        const char* what;
        std::vector<Cycle> guest;
        std::vector<Cycle> host;
    };
    // The rows count on a new port holding 0x00 in data and 0x0C in control, which is why the
    // first write of rows one and two is dropped. In row two, 0xC4 & 0x3F is 0x04 again and is
    // dropped, while 0x24 differs in bit 5 and passes.
    const Row rows[] = {
        {"a data write equal to the last is dropped, the first of another value is not",
         {w(data, 0x00), w(data, 0x12), w(data, 0x12), w(data, 0x00)},
         {w(data, 0x12), w(data, 0x00)}},
        {"a control write equal to the last in bits 0-5 is dropped",
         {w(control, 0x0C), w(control, 0x04), w(control, 0xC4), w(control, 0x24)},
         {w(control, 0x04), w(control, 0x24)}},
        {"control reads and status writes stay in QEMU",
         {r(control, 0xCC), w(status, 0x01), w(status, 0x00), r(status, 0x7F)},
         {r(status, 0x7E)}},
        {"EPP cycles pass whatever they repeat; status bit 0 is QEMU's",
         {w(epp_data, 0x55), w(epp_data, 0x55), r(epp_data, 0xAA), r(status, 0x01)},
         {w(epp_data, 0x55), w(epp_data, 0x55), r(epp_data, 0xAA), r(status, 0x00)}},
    };
    for (const Row& row : rows) {
        // qemu_view updates the port it is given, so a port shared between rows would carry one
        // row's last values into the next.
        rig::QemuPort port;
        EXPECT_EQ(rig::first_difference(rig::qemu_view(row.guest, port), row.host), "") << row.what;
    }
}

TEST(KernelRigCycles, QemuStartsFromTheStateItWasLeftIn)
{
    rig::QemuPort port{.base = data, .data = 0x34, .control = 0x04};
    // The first two writes repeat the preset 0x34 and 0x04 and vanish; the 0x00 to control is the
    // one change.
    const std::vector<Cycle> host = rig::qemu_view({w(data, 0x34), w(control, 0x04), w(control, 0x00)}, port);
    EXPECT_EQ(rig::first_difference(host, {w(control, 0x00)}), "");
    // The port is left with the last values written, so a later call can continue from there.
    EXPECT_EQ(port.control, 0x00);
    EXPECT_EQ(port.data, 0x34);
}

TEST(KernelRigCycles, AMarkIsFoundWithOrWithoutItsLeadingZero)
{
    std::vector<Cycle> cycles = {r(status, 0x7E)};
    const std::vector<Cycle> mark = rig::mark_writes(data, 0x11);
    // Leaves out the mark's first write, as QEMU would drop a 0x00 that repeats the register.
    cycles.insert(cycles.end(), mark.begin() + 1, mark.end());  // the data register held 0x00
    cycles.push_back(w(control, 0x04));
    cycles.insert(cycles.end(), mark.begin(), mark.end());
    // The result is the index of the mark's last write: the status read is at 0 and the four
    // remaining writes are at 1 to 4.
    EXPECT_EQ(rig::find_mark(cycles, data, 0x11), std::optional<size_t>(4));
    // Searching from 5 skips the first mark; the second has its five writes at 6 to 10.
    EXPECT_EQ(rig::find_mark(cycles, data, 0x11, 5), std::optional<size_t>(10));
    EXPECT_EQ(rig::find_mark(cycles, data, 0x12), std::nullopt);
    // Index 8 lies inside the second mark, and its remaining writes do not count as a mark.
    EXPECT_EQ(rig::find_mark(cycles, data, 0x11, 8), std::nullopt);
}

TEST(KernelRigCycles, TheFirstDifferenceNamesItsIndexAndBothCycles)
{
    // Indexes count from 0, so "cycle 1" is the second of each list.
    EXPECT_EQ(
        rig::first_difference({w(data, 1), r(status, 0x7E)}, {w(data, 1), r(status, 0x76)}),
        "cycle 1 of 2 from the kernel, 2 from the model: the kernel's 0x379 r 7e, the model's 0x379 r 76");
    // A list that is merely the start of the other still differs, at the index where it ends.
    EXPECT_EQ(
        rig::first_difference({w(data, 1)}, {w(data, 1), w(control, 4)}),
        "cycle 1 of 1 from the kernel, 2 from the model: the kernel's (the end), the model's 0x37a w 04");
    EXPECT_EQ(rig::first_difference({}, {}), "");
}

TEST(KernelRigCycles, TheTextOfABenchsCyclesIsRead)
{
    const std::vector<Cycle> cycles = rig::parse_cycles("0x37a w 0c\n0x379 r 7e\n0x37c r ff\n");
    EXPECT_EQ(rig::first_difference(cycles, {w(control, 0x0C), r(status, 0x7E), r(epp_data, 0xFF)}), "");
}

}  // namespace

namespace {

// The rig's kfl14 differs from this build's only in the control values an
// EPP port rests at: 0x04 for 0x01 and 0x24 for 0x20, access for access.
TEST(KernelRigBuild, OnlyTheEppRestValuesDiffer)
{
    test::TempDir tmp;
    const std::string sim = test::program_path("kfl14-sim");
    const test::Result image = test::run_program(sim, {"mkrom", tmp / "game.gb", "--size", "32K"}, ".");
    ASSERT_EQ(image.code, 0) << image.err;
    const test::Result made = test::run_program(
        sim, {"new", tmp / "bench", "--port-chip", "epp", "--flash", "win4", "--rom", tmp / "game.gb"}, ".");
    ASSERT_EQ(made.code, 0) << made.err;
    // The order matters below: traces[0] comes from this build and traces[1] from the rig's.
    const std::string builds[] = {test::program_path("kfl14"),
                                  std::string(KFL14_RIG_DIR) + "/kfl14/bin/kfl14"};
    std::vector<std::string> traces;
    for (const std::string& kfl14 : builds) {
        // traces grows at the end of each pass, so its size numbers the files 0 and 1 and keeps
        // the runs' traces and backups apart.
        const std::string trace = tmp / ("trace" + std::to_string(traces.size()));
        const test::Result run =
            test::run_program(kfl14, {"-b", "backup" + std::to_string(traces.size()) + ".gb"}, tmp.path(),
                              {"KFL14_SIM=" + tmp / "bench", "KFL14_TRACE=" + trace});
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        // Both builds must report EPP, as the rest values compared here belong to that mode.
        EXPECT_NE(run.out.find("Tolvar card found at port1(EPP and SPP)"), std::string::npos) << run.out;
        traces.push_back(test::read_text(trace));
    }
    std::istringstream specified(traces[0]);
    std::istringstream rig(traces[1]);
    std::string a;
    std::string b;
    size_t lines = 0;
    size_t changed = 0;
    while (std::getline(specified, a)) {
        ASSERT_TRUE(std::getline(rig, b)) << "the rig's trace ends at line " << lines;
        ++lines;
        if (a == b) continue;
        ++changed;
        // The exchange is accepted in one direction: 0x01 may become 0x04, but 0x04 becoming 0x01
        // fails.
        const bool rest_write = (a == "out 0x037a 0x01" && b == "out 0x037a 0x04") ||
                                (a == "out 0x037a 0x20" && b == "out 0x037a 0x24");
        ASSERT_TRUE(rest_write) << "line " << lines << ": \"" << a << "\" became \"" << b << "\"";
    }
    // The loop ends with this build's trace, so extra lines in the rig's would otherwise go
    // unnoticed.
    EXPECT_FALSE(std::getline(rig, b)) << "the rig's trace goes on after line " << lines;
    // Without a minimum, two identical or two empty traces would pass.
    EXPECT_GT(changed, 1000u) << "of " << lines << " accesses";
}

}  // namespace

namespace {

// A bench run through a kernel model writes its port cycles, the claim's
// control write first; the direct path makes none.
TEST(KernelRigCycles, ABenchRunWritesItsPortCycles)
{
    test::TempDir tmp;
    const test::Result made =
        test::run_program(test::program_path("kfl14-sim"), {"new", tmp / "bench", "--port-chip", "epp"}, ".");
    ASSERT_EQ(made.code, 0) << made.err;
    // The empty value comes last on purpose of the check below: the passes share one cycles file,
    // which by then held the cycles of the raw run.
    for (const char* io : {"ppdev", "raw", ""}) {
        SCOPED_TRACE(std::string("KFL14_IO=") + io);
        const test::Result run =
            test::run_program(test::program_path("kfl14"), {"-i"}, tmp.path(),
                              {"KFL14_SIM=" + tmp / "bench", std::string("KFL14_IO=") + io,
                               "KFL14_SIM_CYCLES=" + tmp / "cycles"});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<Cycle> cycles = rig::parse_cycles(test::read_text(tmp / "cycles"));
        if (*io == '\0') {
            EXPECT_TRUE(cycles.empty()) << cycles.size() << " cycles";
            continue;
        }
        ASSERT_GT(cycles.size(), 1000u);
        // The std::string makes this a comparison of text; two char pointers would compare
        // addresses.
        if (std::string(io) == "ppdev") {
            EXPECT_EQ(rig::cycle_text(cycles[0]), "0x37a w 0c") << "the claim";
        }
        // The identification's command writes reach the card as EPP data cycles.
        EXPECT_TRUE(std::find(cycles.begin(), cycles.end(), w(epp_data, 0x90)) != cycles.end());
    }
}

}  // namespace
