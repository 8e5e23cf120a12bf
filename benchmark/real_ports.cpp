/*
 * Runs the kfl14 tool through a fixed series of commands on simulated benches, one bench for each
 * pairing of flash chip, port chip and I/O backend, and turns the counted port cycles and system
 * calls into seconds. Each run is also checked against a protocol model that predicts the logical
 * accesses from the bench's state just before the command. durations_page and run_real_ports both
 * start from measure, which calls run_bench for each bench and files the results in nested maps
 * keyed by the table strings. The first returns a Markdown page; the second prints a table to
 * stdout and returns pass or miss targets. Commands on one bench share its state, so their order
 * matters.
 */
#include "benchmark/real_ports.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

#include "benchmark/runner.h"
#include "cost/port_cost.h"
#include "cost/protocol_model.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"
#include "sim/hardware/flash_kind.h"

namespace fs = std::filesystem;
using model::Chip;
using model::Command;
using model::port_cycle_s;
using model::syscall_s;

namespace benchrun {

namespace {

// One flash chip under test, with the strings the simulator's command line takes. The sizes are
// repeated in several forms that must agree: sram_size and sram_banks describe the same memory.
struct Flash {
    Chip chip;
    const char* name;  // kfl14-sim's
    const char* label;
    const char* rom_size;
    const char* sram_size;
    const char* ram_code;
    // Counted in banks of 8192 bytes: 16 banks are 131,072 bytes, the "128K" of the same row, and
    // 4 banks are 32,768, the "32K". run_bench sizes the save file from this.
    uint16_t sram_banks;
};

// The order is relied on: durations_page pairs sizes[] and kinds[] with these rows by index, takes
// flashes[0] for the SRAM rows and flashes[1] for the programming range.
const Flash flashes[] = {
    {Chip::mx16, "mx16", "16-Mbit, 2 MB", "2M", "128K", "4", 16},
    {Chip::win4, "win4", "4-Mbit, 512 KB", "512K", "32K", "3", 4},
};

// ps2: a port without EPP hardware, on which the kernel makes EPP cycles
// by its software handshake (raw I/O goes by SPP there).
const char* const port_chips[] = {"epp", "ecp-epp", "spp", "ps2"};
// Passed as they stand in KFL14_IO and used as map keys. run_real_ports also counts on raw being
// index 0 and ppdev index 1 when it names the faster one.
const char* const backends[] = {"raw", "ppdev"};

struct Step {
    Command command;
    std::vector<std::string> args;
};

// Run top to bottom on one bench, so each command finds what the earlier ones left. The write
// comes first so that the verify and the backups have the image to read, and the erase comes last
// because nothing after it needs the flash. Each Command may appear only once, as run_bench stores
// one Cost per Command and a second would replace the first.
const Step steps[] = {
    {Command::write, {"-l", "game.gb"}},
    {Command::verify, {"-v", "game.gb"}},
    {Command::backup, {"-b", "backup.gb"}},
    {Command::backup_all, {"-ba", "full.gb"}},
    {Command::load_sram, {"-lsa", "sram.sav"}},
    {Command::save_sram, {"-bsa", "out.sav"}},
    {Command::test_sram, {"-tsf"}},
    {Command::id, {"-i"}},
    {Command::erase, {"-e"}},
};

// What one command cost on one bench. Looking up a key that was not measured, with operator[] on
// the maps, gives this default: 0 seconds, and both agrees and ok true. A misspelt key therefore
// shows up as a zero, not as an error.
struct Cost {
    uint64_t accesses = 0;
    uint64_t syscalls = 0;
    uint64_t cycles = 0;
    // Taken from the protocol model's expected delays, not from the run's counters.
    double delays_s = 0;
    double load_gap_us = -1;  // the longest pause inside a page load, -1: none
    std::string mode;         // as the card report gives it
    bool agrees = true;       // the logical accesses are the protocol's
    bool ok = true;           // exit status 0

    // Adds up the port cycles, the system calls and the fixed delays. At 1 µs a cycle and 0.5 µs a
    // call, 2,000,000 cycles and 100,000 calls come to 2.05 s before the delays. The flash chip's
    // programming time is not in it; durations_page adds that for writes.
    double seconds() const
    {
        return static_cast<double>(cycles) * port_cycle_s + static_cast<double>(syscalls) * syscall_s +
               delays_s;
    }
};

// Returns the text in the first pair of brackets after the card report's phrase, such as "EPP"
// from "(EPP)", or "-" when the phrase or either bracket is absent.
std::string found_mode(const std::string& out)
{
    size_t at = out.find("Tolvar card found at port");
    if (at == std::string::npos) return "-";
    size_t open = out.find('(', at);
    // When no opening bracket was found, open is npos and this search gives npos too, so the test
    // below covers both cases.
    size_t close = out.find(')', open);
    return open == std::string::npos || close == std::string::npos ? "-"
                                                                   : out.substr(open + 1, close - open - 1);
}

// Builds the model's view of the bench from the files on disk as they are now. Call it before the
// command runs, since the command may change those files. Throws when the bench configuration
// cannot be read.
model::Hardware hardware(const Flash& f, const std::string& bench_dir, bool epp)
{
    sim::Config config;
    std::string error;
    if (!sim::read_bench_config(bench_dir, config, error)) throw std::runtime_error(error);
    model::Hardware hw;
    hw.chip = f.chip;
    hw.epp = epp;
    hw.program_busy_reads = config.program_busy_reads;
    hw.erase_busy_reads = config.erase_busy_reads;
    std::string state = read_file(bench_dir + "/" + sim::bench_state_file);
    hw.toggle = value_of(state, "winbond.toggle", 0) != 0;
    std::vector<uint8_t> rom = read_bytes(bench_dir + "/" + sim::bench_rom_file);
    // at() throws when the ROM file holds fewer than two bytes, where plain indexing would read
    // past the end.
    hw.first_bytes[0] = rom.at(0);
    hw.first_bytes[1] = rom.at(1);
    hw.sram_banks = f.sram_banks;
    return hw;
}

// Every command in turn on one bench, through one backend.
std::map<Command, Cost> run_bench(const std::string& bin, const std::string& dir, const Flash& f,
                                  const std::string& port_chip, const std::string& backend)
{
    fs::create_directories(dir);
    // Runs a set-up command in dir, so the file names in its arguments are relative to that
    // directory. A failure throws and ends the whole measurement, because nothing measured on a
    // half-made bench would mean anything.
    auto tool = [&](const std::vector<std::string>& args) {
        Process p = run(bin + "/kfl14-sim", args, {}, dir);
        if (p.exit_code != 0) throw std::runtime_error("kfl14-sim " + args[0] + " failed: " + p.err);
    };
    // The image is as large as the flash chip, so the write, verify and backup figures are for a
    // full chip.
    tool({"mkrom", "game.gb", "--size", f.rom_size, "--type", "0x1B", "--ram", f.ram_code, "--title",
          "KFL14 BENCH"});
    tool({"new", "bench", "--flash", f.name, "--sram", f.sram_size, "--port-chip", port_chip});
    std::vector<uint8_t> save(size_t{f.sram_banks} * 8192);
    // The fixed seed gives the same save data on each run, as the standard defines mt19937's
    // output exactly. The cast keeps the low byte of each number.
    std::mt19937 random(12345);
    for (uint8_t& b : save) b = static_cast<uint8_t>(random());
    write_bytes(dir + "/sram.sav", save);
    std::vector<uint8_t> image = read_bytes(dir + "/game.gb");

    const std::string bench_dir = dir + "/bench";
    const std::string counters = dir + "/counters";
    // Depends on the port chip alone, so the raw and ppdev runs are held to the same expected
    // protocol.
    const bool epp = port_chip != "spp";
    std::map<Command, Cost> costs;
    for (const Step& step : steps) {
        // Read afresh for each step: the previous command may have changed the flash content or
        // the toggle state that the model starts from. Model first, then run; the other way round
        // the model would see the state after the command.
        model::Hardware hw = hardware(f, bench_dir, epp);
        model::Expect expect = model::run(step.command, hw, image);
        // Without this, a command that ended before writing its counters would be credited with
        // the previous step's counts. Removing a file that does not exist is not an error, which
        // covers the first step.
        fs::remove(counters);
        Process p =
            run(bin + "/kfl14", step.args,
                {"KFL14_SIM=" + bench_dir, "KFL14_IO=" + backend, "KFL14_SIM_COUNTERS=" + counters}, dir);
        std::string counts = read_file(counters);
        Cost c;
        model::Count counted{value_of(counts, "writes", 0), value_of(counts, "reads", 0)};
        c.accesses = counted.total();
        c.syscalls = value_of(counts, "syscalls", 0);
        c.cycles = value_of(counts, "port_cycles", 0);
        uint64_t gap_ns = value_of(counts, "longest_load_gap_ns", 0);
        // A gap of 0 ns means none was recorded and leaves the -1 in place. Otherwise nanoseconds
        // become microseconds: 2500 ns is 2.5.
        if (gap_ns != 0) c.load_gap_us = static_cast<double>(gap_ns) * 1e-3;
        c.delays_s = static_cast<double>(expect.delays.nominal_ns()) * 1e-9;
        c.mode = found_mode(p.out);
        // Writes and reads must each match the model, not just their sum. An empty counters file
        // is a disagreement whatever the model expects.
        c.agrees = counted == expect.count && !counts.empty();
        // A failing command is recorded here and the series goes on, unlike a failing set-up
        // command, which throws.
        c.ok = p.exit_code == 0;
        costs[step.command] = c;
    }
    return costs;
}

// One decimal, so 12.34 becomes "12.3"; the negative "none" value becomes "-".
std::string gap_text(const Cost& c)
{
    if (c.load_gap_us < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", c.load_gap_us);
    return text;
}

// costs[flash][port chip][backend][command]
using Costs = std::map<std::string, std::map<std::string, std::map<std::string, std::map<Command, Cost>>>>;

// Two flash chips, four port chips and two backends make 16 benches of nine commands each, 144
// runs of the tool. Each bench has its own directory, such as cost-mx16-epp-raw under work, so no
// state passes from one to another.
Costs measure(const std::string& bin, const std::string& work)
{
    Costs costs;
    for (const Flash& f : flashes)
        for (const char* chip : port_chips)
            for (const char* backend : backends)
                costs[f.name][chip][backend] =
                    run_bench(bin, work + "/cost-" + f.name + "-" + chip + "-" + backend, f, chip, backend);
    return costs;
}

// As a user reads a duration: whole seconds from 10 s, tenths from 1 s,
// hundredths below: 29, 2.2, 0.14.
std::string seconds_text(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, s >= 10 ? "%.0f" : s >= 1 ? "%.1f" : "%.2f", s);
    return text;
}

// The programming time of a whole image: the least and the most.
std::pair<double, double> programming_s(const Flash& f)
{
    const double units = static_cast<double>(sim::flash_kind(f.name)->pages());
    // Both ends are equal here, which tells the caller that there is no range to print.
    if (f.chip == Chip::mx16) return {units * mx16_unit_program_s, units * mx16_unit_program_s};
    return {units * win4_unit_program_min_s, units * win4_unit_program_max_s};
}

}  // namespace

// Makes a full measurement of its own and returns the page as text; writing it to a file is left
// to the caller.
std::string durations_page(const std::string& bin, const std::string& work)
{
    Costs costs = measure(bin, work);
    struct Column {
        const char* chip;
        const char* backend;
    };
    // Must stay in the order of the table heading written below, since cells fills a row by
    // walking this array. The strings are keys into costs and must match port_chips and backends.
    const Column columns[] = {{"epp", "raw"},       {"spp", "raw"},   {"epp", "ppdev"},
                              {"ecp-epp", "ppdev"}, {"ps2", "ppdev"}, {"spp", "ppdev"}};
    struct Row {
        const char* job;
        Command command;
    };
    // The job texts are printf formats. The first takes a size and a chip kind, the others only a
    // size; the loop below passes both, and printf ignores the surplus argument.
    const Row rows[] = {
        {"write and verify %s, %s chip (`-l`)", Command::write},
        {"verify %s (`-v`)", Command::verify},
        {"back up %s (`-b`, `-ba`)", Command::backup_all},
    };
    const Row sram_rows[] = {
        {"save %s of SRAM (`-bsa`)", Command::save_sram},
        {"load %s of SRAM (`-lsa`)", Command::load_sram},
        {"test %s of SRAM (`-tsf`)", Command::test_sram},
    };
    const char* const sizes[] = {"2 MB", "512 KB"};
    const char* const kinds[] = {"16-Mbit", "4-Mbit"};

    std::string page;
    auto add = [&page](const std::string& text) { page += text; };
    // Builds the six time cells of one row, each closed by its own bar, and the line end.
    auto cells = [&](const Flash& f, Command command) {
        std::string line;
        for (const Column& c : columns) {
            double s = costs[f.name][c.chip][c.backend][command].seconds();
            std::string cell = seconds_text(s);
            // Only a write keeps the chip programming, so only its cells add that time. With 1.2 s
            // of port time and 4 to 20 s of programming, the cell reads "5.2–21"; where both ends
            // are equal a single figure is printed.
            if (command == Command::write) {
                auto [least, most] = programming_s(f);
                cell = seconds_text(s + least);
                if (most > least) cell += "–" + seconds_text(s + most);
            }
            line += " " + cell + " s |";
        }
        return line + "\n";
    };
    // Reused for each formatted paragraph; add copies it into the page before the next one
    // overwrites it. snprintf cuts off what does not fit without an error, so a paragraph that
    // grows needs room here, and µ, × and – take more than one byte each in UTF-8.
    char text[2048];
    add("# How long a job takes on real hardware\n\n");
    add("<!-- Written by kfl14-benchmark --durations; a test checks that this file is what it writes. -->\n\n");
    std::snprintf(
        text, sizeof text,
        "**These are modelled figures, not measurements**: nobody has timed kfl14 on a real port yet. They\n"
        "come from the benchmark's cost model: every command is run through kfl14's own raw I/O and ppdev\n"
        "code over models of the Linux kernel's port drivers and of the port chips, which count every\n"
        "system call and every port cycle (the kernel's own included), at %.0f µs per port cycle and %.1f µs\n"
        "per system call, plus the tool's fixed delays and the flash chip's programming time. The counts\n"
        "and the commands that reproduce them are in docs/performance.md of the source tree.\n\n",
        port_cycle_s * 1e6, syscall_s * 1e6);
    add(text);
    add("| job | raw I/O, EPP | raw I/O, SPP | ppdev, EPP (pure EPP chip) | ppdev, EPP (ECP+EPP chip) | ppdev, "
        "EPP (no EPP hardware) | ppdev, SPP |\n");
    add("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows)
        for (size_t n = 0; n < std::size(flashes); ++n) {
            std::snprintf(text, sizeof text, row.job, sizes[n], kinds[n]);
            add("| " + std::string(text) + " |" + cells(flashes[n], row.command));
        }
    // Printed for the 16-Mbit entry only, whose SRAM is the 128 KB named here.
    for (const Row& row : sram_rows) {
        std::snprintf(text, sizeof text, row.job, "128 KB");
        add("| " + std::string(text) + " |" + cells(flashes[0], row.command));
    }
    // These references stay valid although later lookups may insert into the maps: std::map does
    // not move its elements.
    const Cost& write_mx = costs["mx16"]["epp"]["raw"][Command::write];
    const Cost& write_pp = costs["mx16"]["epp"]["ppdev"][Command::write];
    const double mx_program = programming_s(flashes[0]).first;
    auto [win_least, win_most] = programming_s(flashes[1]);
    std::snprintf(
        text, sizeof text,
        "\nThe 2 MB write through raw I/O in EPP mode is %s s of port cycles and delays and %s s of the\n"
        "chip's programming; every write row holds both.\n",
        seconds_text(write_mx.seconds()).c_str(), seconds_text(mx_program).c_str());
    add(text);
    add("\n"
        "The backend and the port mode are those of the card report: `KFL14_IO=raw` or ppdev, and\n"
        "`(EPP and SPP)` or `(EPP)` for EPP, `(SPP)` for SPP. Raw I/O is the fastest way on every chip\n"
        "with EPP hardware; through ppdev, a pure EPP chip comes close to it, and an ECP+EPP chip (most\n"
        "mainboard ports: `/proc/sys/dev/parport/parport0/modes` lists both) costs more for a write,\n"
        "because the kernel switches the chip's mode around every EPP call (the user guide, \"Combined\n"
        "ECP/EPP chips\"). A port without EPP hardware (a PS/2 or ECP-only chip: `modes` does not list\n"
        "EPP) still gets EPP through ppdev, by the kernel's software handshake, at about 5 port cycles a\n"
        "byte: faster than raw I/O, which goes by SPP there, for a verify or a backup, slower for a write.\n");
    add("\n## The model\n\n");
    add("- **Port accesses**: kfl14's own, the same on every backend (the largest image each chip takes: 2 MB\n"
        "  on the 16-Mbit chip, 512 KB on the 4-Mbit one, and its SRAM).\n"
        "- **Raw I/O**: one port cycle per access, plus the ECR set-up on an ECP+EPP chip and one status read\n"
        "  per page burst to see a lost card.\n"
        "- **ppdev, EPP**: a page burst is one `read()` or `write()` of the whole page with the kernel's fast\n"
        "  flags, which makes the cycles with string instructions and checks the status once; every other\n"
        "  EPP access is one system call with the cycle, a status read and a control write. On an ECP+EPP\n"
        "  chip the kernel also switches the chip's mode and the control lines around each call, about 8\n"
        "  port cycles more. Control writes that would leave the lines as they are are not made.\n"
        "- **ppdev, EPP without EPP hardware**: the kernel makes each byte by the software handshake, the\n"
        "  data, the strobe, a status poll, the strobe back and a second poll (5 port cycles with a card\n"
        "  that answers at once), and 3 more round each call.\n"
        "- **ppdev, SPP**: each access is one system call and one port cycle; control writes that change\n"
        "  nothing are left out.\n");
    std::snprintf(text, sizeof text, "- **Delays**: the tool's own waits (%s s for a 2 MB write).\n",
                  seconds_text(write_mx.delays_s).c_str());
    add(text);
    std::snprintf(
        text, sizeof text,
        "- **Flash programming**: the chip's busy time, during which kfl14 polls: a 16-Mbit half page takes\n"
        "  about %.1f ms (%s of them in 2 MB: %s s), a 4-Mbit page %.0f–%.0f ms (%s in 512 KB: %s–%s s).\n"
        "  The 16-Mbit chip's erase before the write is not counted.\n",
        mx16_unit_program_s * 1e3, with_commas(sim::flash_kind("mx16")->pages()).c_str(),
        seconds_text(mx_program).c_str(), win4_unit_program_min_s * 1e3, win4_unit_program_max_s * 1e3,
        with_commas(sim::flash_kind("win4")->pages()).c_str(), seconds_text(win_least).c_str(),
        seconds_text(win_most).c_str());
    add(text);
    // The extra time is the call count times 0.5 µs, the step from the modelled call cost up to 1
    // µs: 2,000,000 calls print as 2.0 million and 1.0 s. That step is written out here and does
    // not follow syscall_s, so the two have to be changed together.
    std::snprintf(
        text, sizeof text,
        "\nA system call costs 0.15–1 µs on current kernels; at 1 µs the ppdev figures grow by the number of\n"
        "calls × 0.5 µs (%.1f million calls in a 2 MB write through a pure EPP chip: %.1f s more). A PCIe\n"
        "card's port can be faster than 1 µs per cycle; with `KFL14_PACE_NS` the accesses are spaced out,\n"
        "one by one (a page burst then moves byte by byte), and take longer.\n",
        static_cast<double>(write_pp.syscalls) * 1e-6, static_cast<double>(write_pp.syscalls) * 0.5e-6);
    add(text);
    auto gap = [&costs](const char* chip, const char* backend) {
        return costs["win4"][chip][backend][Command::write].load_gap_us;
    };
    // The arguments follow the order of the sentence: the window first, then the EPP gaps, then
    // the SPP ones. %.2g keeps two significant digits, so 0.1234 shows as 0.12. The paragraph
    // after it states the window as a fixed 200 µs, which has to be kept in step with
    // winbond_window_us.
    std::snprintf(
        text, sizeof text,
        "\n## The Winbond page load\n\n"
        "The 4-Mbit (Winbond) chip starts programming a page when %.0f µs pass between two bytes of its\n"
        "load. kfl14 sends each page as one block in EPP mode (%.2g µs between bytes by raw I/O; through\n"
        "ppdev %.2g µs on a pure EPP chip, %.2g µs on an ECP+EPP chip, %.2g µs by the kernel's software\n"
        "handshake) and in SPP mode byte by byte (%.2g µs apart by raw I/O, %.2g µs through ppdev), far\n"
        "inside the window. Only a\n",
        winbond_window_us, gap("epp", "raw"), gap("epp", "ppdev"), gap("ecp-epp", "ppdev"),
        gap("ps2", "ppdev"), gap("spp", "raw"), gap("spp", "ppdev"));
    add(text);
    add("process stopped for more than 200 µs in the middle of a page (a heavily loaded machine, in SPP mode\n"
        "or with `KFL14_PACE_NS`) can overrun it. The chip then programs the bytes it has, the rest of the\n"
        "page reads 0xFF, and the read-back after the page finds the difference: kfl14 loads the page again,\n"
        "up to 16 times, without a message. Only a page that fails all 16 times ends the write with\n"
        "`retry write error!!!`; run the write again on a less busy machine.\n");
    return page;
}

// Prints the report and returns the verdicts. A command that fails or strays from the protocol
// does not stop it: the row says NO and the last target is missed.
CostTargets run_real_ports(const std::string& bin, const std::string& work)
{
    Costs costs = measure(bin, work);

    std::printf("\n## Real ports: the cost model\n\n");
    std::printf(
        "Every command through the platform's real raw I/O and ppdev code over the kernel's models "
        "(KFL14_IO=raw, KFL14_IO=ppdev on a bench), on each port chip kind. Accesses: the logical port "
        "accesses, the same on every path (the direct path makes one port cycle and no system call per "
        "access). Cycles and calls: what the models count, the kernel's own cycles included. Time: %.1f us "
        "per port cycle, %.1f us per system call, plus the tool's fixed delays. Load gap: the longest pause "
        "between two bytes of a Winbond page load, in the chip's time at those costs (the chip programs "
        "after %.0f us).\n\n",
        port_cycle_s * 1e6, syscall_s * 1e6, winbond_window_us);
    std::printf(
        "| chip | port chip | mode | command | accesses | raw cycles | raw s | ppdev calls | ppdev cycles | "
        "ppdev s | ppdev / raw | load gap us raw / ppdev | protocol |\n");
    std::printf("|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool all_agree = true;
    bool windows_ok = true;
    for (const Flash& f : flashes)
        for (const char* chip : port_chips)
            for (const Step& step : steps) {
                const Cost& raw = costs[f.name][chip]["raw"][step.command];
                const Cost& pp = costs[f.name][chip]["ppdev"][step.command];
                // A row agrees only when both runs match the model, both exit with 0 and both made
                // the same number of accesses.
                bool agree = raw.agrees && pp.agrees && raw.ok && pp.ok && raw.accesses == pp.accesses;
                all_agree = all_agree && agree;
                // A gap equal to the window already fails. A run without a gap holds -1 and so
                // cannot fail this test.
                for (const Cost* c : {&raw, &pp})
                    if (c->load_gap_us >= winbond_window_us) windows_ok = false;
                // The mode shown is the one the ppdev run reported; raw I/O may have used another
                // on the same port chip. The casts make the 64-bit counts fit %llu on platforms
                // where uint64_t is a different type.
                std::printf(
                    "| %s | %s | %s | %s | %llu | %llu | %.2f | %llu | %llu | %.2f | %.2f | %s / %s | %s |\n",
                    f.label, chip, pp.mode.c_str(), model::command_option(step.command),
                    static_cast<unsigned long long>(raw.accesses),
                    static_cast<unsigned long long>(raw.cycles), raw.seconds(),
                    static_cast<unsigned long long>(pp.syscalls), static_cast<unsigned long long>(pp.cycles),
                    pp.seconds(), pp.seconds() / raw.seconds(), gap_text(raw).c_str(), gap_text(pp).c_str(),
                    agree ? "yes" : "**NO**");
            }

    std::printf("\nThe fastest setting per port chip (the sum of every command on both chips):\n\n");
    for (const char* chip : port_chips) {
        // Indexed like backends: 0 is raw, 1 is ppdev. Chip programming time is in neither sum.
        double total[2] = {0, 0};
        for (const Flash& f : flashes)
            for (int b = 0; b < 2; ++b)
                for (const Step& step : steps)
                    total[b] += costs[f.name][chip][backends[b]][step.command].seconds();
        // A tie goes to raw I/O. The factor printed is the slower sum over the faster: 30 s
        // against 45 s gives 1.50 x.
        int best = total[0] <= total[1] ? 0 : 1;
        std::printf("- %s: %s (%.1f s against %.1f s through %s, %.2f x)\n", chip,
                    best == 0 ? "raw I/O (KFL14_IO=raw)" : "ppdev", total[best], total[1 - best],
                    best == 0 ? "ppdev" : "raw I/O", total[1 - best] / total[best]);
    }

    CostTargets t;
    // Adds one line to the result and ANDs the verdict into t.met, so a single miss cannot be
    // undone by a later success.
    auto target = [&t](bool met, const std::string& text) {
        t.met = t.met && met;
        t.lines.push_back("- " + text + ": " + (met ? "met" : "**MISSED**"));
    };
    // Time through ppdev over time through raw I/O on the 16-Mbit chip; above 1 means that ppdev
    // is slower.
    auto ratio = [&costs](const char* chip, Command c) {
        return costs["mx16"][chip]["ppdev"][c].seconds() / costs["mx16"][chip]["raw"][c].seconds();
    };
    char text[256];
    double l_epp = ratio("epp", Command::write);
    double l_ecp = ratio("ecp-epp", Command::write);
    // The text is rounded to two decimals but the test is not: a ratio of 1.504 prints as 1.50 and
    // still misses.
    std::snprintf(text, sizeof text, "2 MB \"-l\", ppdev on a pure EPP chip at most 1.5 x raw (%.2f x)",
                  l_epp);
    target(l_epp <= 1.5, text);
    std::snprintf(text, sizeof text, "2 MB \"-l\", ppdev on an ECP+EPP chip at most 2.8 x raw (%.2f x)",
                  l_ecp);
    target(l_ecp <= 2.8, text);
    for (const char* chip : {"epp", "ecp-epp"}) {
        const Cost& raw = costs["mx16"][chip]["raw"][Command::write];
        // The limit of 1.01 leaves one extra cycle per hundred accesses: 1,005,000 cycles for
        // 1,000,000 accesses give 1.005 and pass.
        double per_access = static_cast<double>(raw.cycles) / static_cast<double>(raw.accesses);
        std::snprintf(
            text, sizeof text,
            "2 MB \"-l\", raw I/O on %s: one port cycle per access (%.4f; %llu cycles beyond the accesses: "
            "the ECR set-up and one status read per page burst)",
            chip, per_access, static_cast<unsigned long long>(raw.cycles - raw.accesses));
        target(per_access <= 1.01, text);
        // A pure EPP chip makes each EPP cycle as one port access; on an ECP+EPP chip the kernel wraps
        // every ppdev call in ECR and control writes, which puts that protocol's floor near 1.25 x.
        double goal = std::string(chip) == "epp" ? 1.15 : 1.30;
        double b = ratio(chip, Command::backup);
        const Cost& pp = costs["mx16"][chip]["ppdev"][Command::backup];
        const Cost& rb = costs["mx16"][chip]["raw"][Command::backup];
        // -b reads every 256-byte page twice.
        double pages = 2.0 * 2 * 1024 * 1024 / 256;
        // 2 × 2,097,152 / 256 makes 16,384 page bursts, so 163,840 extra cycles would print as
        // 10.0 per burst. The counts become double before the subtraction, as unsigned values
        // would wrap if ppdev made fewer cycles than raw.
        std::snprintf(
            text, sizeof text,
            "2 MB \"-b\", ppdev on %s at most %.2f x raw (%.2f x; per page burst %.1f port cycles and %.1f "
            "system calls more than raw)",
            chip, goal, b, (static_cast<double>(pp.cycles) - static_cast<double>(rb.cycles)) / pages,
            static_cast<double>(pp.syscalls) / pages);
        target(b <= goal, text);
    }
    // Both flags were gathered while the table was printed, so these two targets have to come
    // after that loop.
    target(windows_ok, "every Winbond page load inside its 200 us window on every backend and chip kind");
    target(all_agree, "the same logical accesses as the protocol on every backend and chip kind");
    return t;
}

}  // namespace benchrun
