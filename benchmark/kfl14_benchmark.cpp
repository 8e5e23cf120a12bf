// kfl14-benchmark: runs every command of kfl14 on simulated benches, for both
// flash chip families in SPP and in EPP mode, and reports for each run the
// port accesses the bench counted against those the link protocol
// requires, the wall time, the host time per access and the time the
// command would take on a real port. Then it times simulated accesses and
// the fixed delays in-process, and checks the targets:
//   host time per simulated access      at most 20 ns
//   2 MB write and verify, 16-Mbit chip under 1 s (EPP), under 2 s (SPP)
//   every delay                         at least nominal, at most 50 us over
//   accesses beyond the protocol        none
//   128 KB --backup-save, --restore-save  within 5 % of -bsc, of -lsc and -bsc
//   -l --changed-only of one bank         fewer accesses than -l, the image on the chip
// and, from the cost model of the real backends (benchmark/real_ports.h),
// the modelled times through ppdev against raw I/O, raw I/O's port cycles
// per access, and the Winbond page load's byte window.
// Exit status 0 when every target is met, 1 when one is missed, 2 when the
// benchmark itself could not run. With --durations it prints only
// docs/durations.md, made from the cost model, and exits 0 (2 on failure).

#include <sys/utsname.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmark/host_timing.h"
#include "benchmark/real_ports.h"
#include "benchmark/runner.h"
#include "cost/port_cost.h"
#include "cost/protocol_model.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"

namespace fs = std::filesystem;
using model::Chip;
using model::Command;
using model::Mode;

namespace {

constexpr double real_access_s = 1e-6;      // one access on a legacy printer port
constexpr double host_target_ns = 20;       // 2 % of it
constexpr double large_run_accesses = 1e6;  // below this the per-command host figure is noise

// One bench to measure. The strings go as they stand to kfl14-sim mkrom and new, while chip, mode
// and sram_banks also go to the cost model, so both halves of a row must describe the same
// hardware.
struct Setup {
    Chip chip;
    Mode mode;
    const char* flash;      // kfl14-sim's name
    const char* rom_size;   // the largest image the chip takes
    const char* sram_size;  // the SRAM the tool assumes for the chip
    const char* ram_code;   // the header's RAM size code for it
    // Counted in banks of 8192 bytes, and it must agree with sram_size: 4 banks are the 32K of the
    // small chip, 16 banks the 128K of the large one. The save file is sized from it.
    uint16_t sram_banks;

    // Also the name of the setup's directory under the work directory, as in "mx16-epp". main
    // builds the same path again to find the bench for the in-process timing, so two setups must
    // not share a name.
    std::string name() const
    {
        return std::string(chip == Chip::win4 ? "win4" : "mx16") + "-" + (mode == Mode::spp ? "spp" : "epp");
    }
};

// One command of the series run on a bench, with what a good run of it looks like.
struct Step {
    Command command;
    std::vector<std::string> args;
    int exit_code;
    // Either empty, which skips the search of the output, or a text ending in a newline: the
    // message about a missing text cuts off its last character.
    std::string expected_text;  // in the output
};

// What the repetitions of one step came to. The counts are those of the last repetition, but
// agrees and problem gather over all of them, so an early disagreement is not lost when a later
// run is right.
struct Result {
    Setup setup{};
    Command command = Command::start_up;
    model::Count counted;
    model::Expect expected;
    bool agrees = true;   // every repetition agreed with the model
    std::string problem;  // why not, or a failed command
    // Starts far above a real time so that the first repetition replaces it through std::min;
    // worst_wall_s starts at 0 for the same reason the other way round.
    double best_wall_s = 1e300;
    double worst_wall_s = 0;
    double best_cpu_s = 1e300;
};

std::string chip_label(Chip c) { return c == Chip::win4 ? "4-Mbit (win4)" : "16-Mbit (mx16)"; }
std::string mode_label(Mode m) { return m == Mode::spp ? "SPP" : "EPP"; }

// For the steps that prepare a bench, without which there is nothing to measure: the exception
// reaches main and ends the benchmark with 2. A measured command that fails goes through note or a
// problem text instead and leads to 1.
void check_or_throw(const benchrun::Process& p, const std::string& what)
{
    if (p.exit_code != 0)
        throw std::runtime_error(what + " failed (" + std::to_string(p.exit_code) + "): " + p.err);
}

// Prepares the benches, runs the commands on them and keeps one Result a step, in the order they
// ran. main reads that order: a setup's start-up row comes before the rows it is subtracted from.
class Benchmark {
public:
    Benchmark(std::string bin, std::string work, unsigned reps, std::vector<std::string> bench_options,
              bool verbose)
        : bin_(std::move(bin)),
          work_(std::move(work)),
          reps_(reps),
          bench_options_(std::move(bench_options)),
          verbose_(verbose)
    {
    }

    // Makes the ROM image, the bench and a save file in the setup's own directory, then runs the
    // steps on that one bench. Its state carries over from step to step, so their order matters.
    void run_setup(const Setup& s)
    {
        std::string dir = work_ + "/" + s.name();
        fs::create_directories(dir);
        check_or_throw(sim_tool({"mkrom", "game.gb", "--size", s.rom_size, "--type", "0x1B", "--ram",
                                 s.ram_code, "--title", "KFL14 BENCH", "--force"},
                                dir),
                       "kfl14-sim mkrom");
        std::vector<std::string> made = {"new", "bench", "--flash", s.flash, "--sram", s.sram_size};
        if (s.mode == Mode::spp) made.push_back("--no-epp");
        made.insert(made.end(), bench_options_.begin(), bench_options_.end());
        check_or_throw(sim_tool(made, dir), "kfl14-sim new");
        std::vector<uint8_t> image = benchrun::read_bytes(dir + "/game.gb");

        std::vector<uint8_t> save(size_t{s.sram_banks} * 8192);
        // A fixed seed gives the same save in every benchmark run, so that runs can be compared,
        // and bytes without a pattern make a swapped or repeated bank show up in the comparison.
        std::mt19937 random(12345);
        for (uint8_t& b : save) b = static_cast<uint8_t>(random());
        benchrun::write_bytes(dir + "/sram_in.sav", save);

        const bool big = s.chip == Chip::mx16;
        // The write comes first because the verify and both backups need the image on the chip,
        // -lsa comes before the -bsa that reads its data back, and the erase stands last since it
        // takes the image away. Run without arguments, kfl14 shows its usage and ends with 2,
        // which is the expected status of the start-up row.
        const std::vector<Step> steps = {
            {Command::start_up, {}, 2, ""},
            {Command::write, {"-l", "game.gb"}, 0, "verify cart ok\n"},
            {Command::verify, {"-v", "game.gb"}, 0, "verify cart ok\n"},
            {Command::backup, {"-b", "backup.gb"}, 0, "Backup Rom success\n"},
            {Command::backup_all, {"-ba", "full.gb"}, 0, "Backup Rom success\n"},
            {Command::load_sram,
             {"-lsa", "sram_in.sav"},
             0,
             big ? "write sram 1Mbits ok\n" : "write sram 256kbits ok\n"},
            {Command::save_sram,
             {"-bsa", "sram_out.sav"},
             0,
             big ? "sram 1Mbits saved\n" : "sram 256kbits saved\n"},
            {Command::test_sram, {"-tsf"}, 0, big ? "1M sram verify ok\n" : "256k sram verify ok\n"},
            {Command::id, {"-i"}, 0, big ? "Manufacturer Code : c2\n" : "Manufacturer Code : da\n"},
            {Command::erase, {"-e"}, 0, big ? "erase ok\n" : "erase ok!\n"},
        };
        for (const Step& step : steps) {
            Result r = run_step(s, step, dir, image);
            // The image is the largest the chip takes, so -b and -ba must both give back exactly
            // game.gb. The file is looked at once, after the last repetition, and so holds what
            // that one wrote.
            if (step.command == Command::backup || step.command == Command::backup_all) {
                std::string file = dir + "/" + step.args[1];
                if (benchrun::read_bytes(file) != image) note(r, step.args[1] + " differs from game.gb");
            }
            if (step.command == Command::save_sram && benchrun::read_bytes(dir + "/sram_out.sav") != save)
                note(r, "sram_out.sav differs from sram_in.sav");
            // The vector gets a copy, so the notes on the two comparisons above have to be made
            // before this.
            results_.push_back(r);
        }
    }

    const std::vector<Result>& results() const { return results_; }

private:
    benchrun::Process sim_tool(const std::vector<std::string>& args, const std::string& cwd)
    {
        return benchrun::run(bin_ + "/kfl14-sim", args, {}, cwd);
    }

    static std::string args_text(const std::vector<std::string>& args)
    {
        std::string text;
        for (const std::string& a : args) text += " " + a;
        return text;
    }

    // Records a failure without stopping the series: the remaining repetitions and steps still
    // run, and the texts are joined with "; " for the list printed under the table.
    static void note(Result& r, const std::string& text)
    {
        r.agrees = false;
        if (!r.problem.empty()) r.problem += "; ";
        r.problem += text;
    }

    // What the model needs from the bench before a run: the port's modes,
    // the chip's busy times, its toggle bit and its first two bytes.
    model::Hardware hardware(const Setup& s, const std::string& bench_dir)
    {
        sim::Config config;
        std::string error;
        if (!sim::read_bench_config(bench_dir, config, error)) throw std::runtime_error(error);
        model::Hardware hw;
        hw.chip = s.chip;
        // card_port counts from 1 and the vector from 0. at() throws for a port the configuration
        // does not have, which ends the benchmark with 2.
        hw.epp = config.ports.at(config.card_port - 1).epp;
        hw.program_busy_reads = config.program_busy_reads;
        hw.erase_busy_reads = config.erase_busy_reads;
        std::string state = benchrun::read_file(bench_dir + "/" + sim::bench_state_file);
        // The toggle lives in the bench's saved state and moves on with the runs, which is why
        // hardware() is called again for each repetition. A state without the entry counts as 0.
        hw.toggle = benchrun::value_of(state, "winbond.toggle", 0) != 0;
        std::vector<uint8_t> rom = benchrun::read_bytes(bench_dir + "/" + sim::bench_rom_file);
        // at() makes a ROM file of fewer than two bytes an exception, where plain indexing would
        // read past its end.
        hw.first_bytes[0] = rom.at(0);
        hw.first_bytes[1] = rom.at(1);
        hw.sram_banks = s.sram_banks;
        return hw;
    }

    Result run_step(const Setup& s, const Step& step, const std::string& dir,
                    const std::vector<uint8_t>& image)
    {
        Result r;
        r.setup = s;
        r.command = step.command;
        const std::string bench_dir = dir + "/bench";
        const std::string counters = dir + "/counters";
        for (unsigned rep = 0; rep < reps_; ++rep) {
            // The bench is read and the model run before kfl14 starts: the command changes the
            // state and the ROM the expected count depends on. After an erase, for example, the
            // first two bytes are no longer those the run began with.
            model::Hardware hw = hardware(s, bench_dir);
            model::Expect expect = model::run(step.command, hw, image);
            // Without this, a run that wrote no counters would be judged by the file of the run
            // before it.
            fs::remove(counters);
            // The environment points kfl14 at the simulated bench and names the file for its
            // counts. The directory is the working directory of the child, so that plain names
            // such as game.gb in the arguments are found.
            benchrun::Process p =
                benchrun::run(bin_ + "/kfl14", step.args,
                              {"KFL14_SIM=" + bench_dir, "KFL14_SIM_COUNTERS=" + counters}, dir);
            std::string counts = benchrun::read_file(counters);
            model::Count counted{benchrun::value_of(counts, "writes", 0),
                                 benchrun::value_of(counts, "reads", 0)};
            r.counted = counted;
            r.expected = expect;
            if (verbose_)
                std::fprintf(stderr, "%s kfl14%s: %.1f ms wall, %.1f ms cpu, %llu accesses\n",
                             s.name().c_str(), args_text(step.args).c_str(), p.wall_s * 1e3, p.cpu_s * 1e3,
                             static_cast<unsigned long long>(counted.total()));
            // The best times feed the host time per access, where the least disturbed run is the
            // nearest to the tool's own cost. The worst wall time is what the limit on the 2 MB
            // write is held against.
            r.best_wall_s = std::min(r.best_wall_s, p.wall_s);
            r.worst_wall_s = std::max(r.worst_wall_s, p.wall_s);
            r.best_cpu_s = std::min(r.best_cpu_s, p.cpu_s);
            if (p.exit_code != step.exit_code)
                note(r, "exit status " + std::to_string(p.exit_code) + ", expected " +
                            std::to_string(step.exit_code));
            // The search is for the whole line's end with its newline; the message leaves the
            // newline out to stay on one line.
            if (!step.expected_text.empty() && p.out.find(step.expected_text) == std::string::npos)
                note(r, "no \"" + step.expected_text.substr(0, step.expected_text.size() - 1) +
                            "\" in the output");
            // An empty file reads as 0 writes and 0 reads, so this note tells a missing count from
            // a wrong one.
            if (counts.empty()) note(r, "the bench wrote no counters");
            // Writes and reads must each match exactly, with no tolerance: one access too few is a
            // disagreement just as one too many is.
            if (!(counted == expect.count)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "run %u: counted %llu writes %llu reads, protocol %llu writes %llu reads",
                              rep + 1, static_cast<unsigned long long>(counted.writes),
                              static_cast<unsigned long long>(counted.reads),
                              static_cast<unsigned long long>(expect.count.writes),
                              static_cast<unsigned long long>(expect.count.reads));
                note(r, text);
            }
            // Only the win4 chip has its toggle checked. hw went through model::run before the
            // command, and its toggle is held here against the one the bench saved. A difference
            // means the model lost track of the chip even where the counts happen to agree.
            if (s.chip == Chip::win4) {
                std::string after = benchrun::read_file(bench_dir + "/" + sim::bench_state_file);
                if ((benchrun::value_of(after, "winbond.toggle", 0) != 0) != hw.toggle)
                    note(r, "run " + std::to_string(rep + 1) +
                                ": the chip's toggle bit ended otherwise than modelled");
            }
        }
        return r;
    }

    std::string bin_;
    std::string work_;
    unsigned reps_;
    std::vector<std::string> bench_options_;
    bool verbose_;
    std::vector<Result> results_;
};

// The saves as emulators keep them against the classic whole-SRAM commands,
// in port accesses, on a mask-ROM MBC5 cartridge with 128 KB of RAM: a
// --backup-save within 5 % of -bsc, a --restore-save (which reads the whole
// save back to compare it) within 5 % of -lsc and -bsc together.
struct SaveCosts {
    // Finished lines for the Targets section, one a mode. main prints them after its own, while
    // the table itself is printed as the runs are made.
    std::vector<std::string> lines;
    bool met = true;
};

// Runs kfl14 once on the bench in dir and returns its writes and reads added up. A failed run does
// not throw: its command and status are appended to problem, which the callers require to be empty
// for a target to be met.
uint64_t counted_run(const std::string& bin, const std::string& dir, const std::vector<std::string>& args,
                     std::string& problem)
{
    const std::string counters = dir + "/counters";
    fs::remove(counters);
    benchrun::Process p = benchrun::run(
        bin + "/kfl14", args, {"KFL14_SIM=" + dir + "/bench", "KFL14_SIM_COUNTERS=" + counters}, dir);
    if (p.exit_code != 0) {
        problem += "kfl14";
        for (const std::string& a : args) problem += " " + a;
        problem += " exited " + std::to_string(p.exit_code) + "; ";
    }
    const std::string counts = benchrun::read_file(counters);
    return benchrun::value_of(counts, "writes", 0) + benchrun::value_of(counts, "reads", 0);
}

// Makes a bench for each mode, runs the four commands once each and compares their totals. One run
// is enough here, as port accesses are compared and not times.
SaveCosts run_saves(const std::string& bin, const std::string& work)
{
    SaveCosts costs;
    std::printf("\n## Saves for emulators (128 KB, mask-ROM MBC5)\n\n");
    std::printf(
        "Port accesses of whole runs. --restore-save writes the save and reads it all back to compare it, "
        "so it is held against -lsc and -bsc together.\n\n");
    std::printf("| mode | -bsc | --backup-save | ratio | -lsc | -lsc + -bsc | --restore-save | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Mode mode : {Mode::spp, Mode::epp}) {
        const std::string dir = work + "/saves-" + (mode == Mode::spp ? "spp" : "epp");
        fs::create_directories(dir);
        check_or_throw(
            benchrun::run(bin + "/kfl14-sim",
                          {"mkrom", "saves.gb", "--size", "1M", "--type", "0x1B", "--ram", "128K", "--force"},
                          {}, dir),
            "kfl14-sim mkrom");
        // No flash chip and the image given with --rom: the cartridge is a mask ROM one, so the
        // counts are of SRAM work on a cartridge that cannot be written.
        std::vector<std::string> made = {"new", "bench", "--flash", "none", "--rom", "saves.gb"};
        if (mode == Mode::spp) made.push_back("--no-epp");
        check_or_throw(benchrun::run(bin + "/kfl14-sim", made, {}, dir), "kfl14-sim new");
        // 131072 bytes are the 128K the header was given, 16 banks of 8192, so the whole-SRAM
        // commands and the save commands move the same amount of data.
        std::vector<uint8_t> save(131072);
        std::mt19937 random(54321);
        for (uint8_t& b : save) b = static_cast<uint8_t>(random());
        benchrun::write_bytes(dir + "/in.sav", save);

        std::string problem;
        // The restore and load commands write the same in.sav, so the SRAM holds the same bytes
        // whichever came last, and both files read back below can be compared with the one save.
        const uint64_t lsc = counted_run(bin, dir, {"-lsc", "in.sav"}, problem);
        const uint64_t bsc = counted_run(bin, dir, {"-bsc", "classic.sav"}, problem);
        const uint64_t restore = counted_run(bin, dir, {"--restore-save", "in.sav"}, problem);
        const uint64_t backup = counted_run(bin, dir, {"--backup-save", "out.sav"}, problem);
        if (benchrun::read_bytes(dir + "/out.sav") != save) problem += "out.sav differs from in.sav; ";
        if (benchrun::read_bytes(dir + "/classic.sav") != save)
            problem += "classic.sav differs from in.sav; ";
        // A count of 0 would make the division meaningless, so the ratio is then given as 0.
        const double backup_ratio = bsc != 0 ? static_cast<double>(backup) / static_cast<double>(bsc) : 0;
        const double restore_ratio =
            lsc + bsc != 0 ? static_cast<double>(restore) / static_cast<double>(lsc + bsc) : 0;
        std::printf("| %s | %s | %s | %.3f | %s | %s | %s | %.3f |\n", mode_label(mode).c_str(),
                    benchrun::with_commas(bsc).c_str(), benchrun::with_commas(backup).c_str(), backup_ratio,
                    benchrun::with_commas(lsc).c_str(), benchrun::with_commas(lsc + bsc).c_str(),
                    benchrun::with_commas(restore).c_str(), restore_ratio);
        // Both limits are 5 % over the classic commands. With 1,000,000 accesses for -bsc, a
        // backup of 1,040,000 has a ratio of 1.04 and passes, while 1,060,000 gives 1.06 and
        // fails. A ratio below 1 passes too, but not with a problem noted.
        const bool ok = problem.empty() && backup_ratio <= 1.05 && restore_ratio <= 1.05;
        if (!ok) costs.met = false;
        // snprintf cuts a long problem text at the end of the buffer. The ratios and the verdict
        // stand before it and are kept.
        char line[200];
        std::snprintf(
            line, sizeof line,
            "- %s: 128 KB --backup-save within 5 %% of -bsc (%.3f) and --restore-save within 5 %% of -lsc "
            "and -bsc (%.3f): %s%s",
            mode_label(mode).c_str(), backup_ratio, restore_ratio, ok ? "met" : "**MISSED** ",
            problem.c_str());
        costs.lines.push_back(line);
    }
    return costs;
}

// The write of what changed against the whole write, on a 16-Mbit bench
// with a 2 MB image and a 4-Mbit bench with its largest, 512 KB, each with
// one byte of bank 5 changed: port accesses, and the time on a raw port
// (1 us an access) with the chip's programming. Neither erase is counted:
// the chips take their own time for them, which the model does not give.
struct ChangedCosts {
    std::vector<std::string> lines;
    bool met = true;
};

// For each chip and mode, writes an image whole, then writes a copy with one changed byte using
// --changed-only, and compares the two runs by accesses and by modelled time. The order is fixed:
// the second command needs the first image on the chip to find a single difference.
ChangedCosts run_changed_only(const std::string& bin, const std::string& work)
{
    ChangedCosts costs;
    std::printf("\n## Writing what changed (-l --changed-only)\n\n");
    std::printf(
        "One byte of bank 5 changed. Port accesses of whole runs; modelled time on a raw port (1 us an "
        "access) with the chip's programming, neither the chip erase nor the sector erase counted.\n\n");
    std::printf(
        "| chip | mode | image | -l accesses | --changed-only accesses | ratio | -l modelled | --changed-only "
        "modelled | written |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    // size is the text for mkrom and bytes the same size as a number for the programming time, so
    // the two must be changed together: 2M is 0x200000, 512K is 0x80000.
    struct Chip_ {
        Chip chip;
        const char* flash;
        const char* size;
        uint32_t bytes;
    };
    for (const Chip_ c :
         {Chip_{Chip::mx16, "mx16", "2M", 0x200000}, Chip_{Chip::win4, "win4", "512K", 0x80000}})
        for (const Mode mode : {Mode::epp, Mode::spp}) {
            const std::string dir = work + "/changed-" + c.flash + (mode == Mode::spp ? "-spp" : "-epp");
            fs::create_directories(dir);
            check_or_throw(
                benchrun::run(bin + "/kfl14-sim",
                              {"mkrom", "game.gb", "--size", c.size, "--type", "0x19", "--force"}, {}, dir),
                "kfl14-sim mkrom");
            std::vector<std::string> made = {"new", "bench", "--flash", c.flash};
            if (mode == Mode::spp) made.push_back("--no-epp");
            check_or_throw(benchrun::run(bin + "/kfl14-sim", made, {}, dir), "kfl14-sim new");
            std::vector<uint8_t> image = benchrun::read_bytes(dir + "/game.gb");
            // Banks are 0x4000 bytes, so this is offset 0x14000 + 0x1234 = 0x15234, within bank 5.
            // XOR with 0xFF flips all eight bits, so the byte differs whatever it held. The change
            // goes to new.gb, and game.gb stays as made.
            image.at(5 * 0x4000 + 0x1234) ^= 0xFF;
            benchrun::write_bytes(dir + "/new.gb", image);

            std::string problem;
            const uint64_t full = counted_run(bin, dir, {"-l", "game.gb"}, problem);
            const uint64_t changed = counted_run(bin, dir, {"--changed-only", "new.gb"}, problem);
            // The result is read from the bench's own ROM file and not through the tool, so a
            // wrong write cannot be hidden by a wrong read. The file is brought to the image's
            // length first, because vectors of unequal size never compare equal.
            std::vector<uint8_t> rom = benchrun::read_bytes(dir + "/bench/" + sim::bench_rom_file);
            rom.resize(image.size());
            if (rom != image) problem += "the chip does not hold new.gb; ";
            // The Winbond chip gets the one page, the Macronix chip the sector of banks 0-7.
            const uint32_t written = c.chip == Chip::mx16 ? 8 * 0x4000 : 256;
            // Accesses at 1 us each plus the chip's programming of the bytes written: the whole
            // image here, but only written bytes for the changed run. That number is set from the
            // chip's kind and not measured: offset 0x15234 lies in the 131072 bytes of banks 0-7,
            // or in one page of 256.
            const double full_s =
                static_cast<double>(full) * real_access_s + model::program_seconds(c.chip, c.bytes);
            const double changed_s =
                static_cast<double>(changed) * real_access_s + model::program_seconds(c.chip, written);
            const double ratio = full != 0 ? static_cast<double>(changed) / static_cast<double>(full) : 0;
            std::printf("| %s | %s | %s | %s | %s | %.3f | %.2f s | %.2f s | %u bytes |\n", c.flash,
                        mode_label(mode).c_str(), c.size, benchrun::with_commas(full).c_str(),
                        benchrun::with_commas(changed).c_str(), ratio, full_s, changed_s, written);
            // Any saving counts as met, however small, as long as both commands succeeded and the
            // chip ends up with the new image.
            const bool ok = problem.empty() && changed < full;
            if (!ok) costs.met = false;
            char line[240];
            std::snprintf(
                line, sizeof line,
                "- %s %s: --changed-only of one bank in %.3f of -l's accesses (%.2f s against %.2f s "
                "modelled), the chip holding the image: %s%s",
                c.flash, mode_label(mode).c_str(), ratio, changed_s, full_s, ok ? "met" : "**MISSED** ",
                problem.c_str());
            costs.lines.push_back(line);
        }
    return costs;
}

// Takes the first "model name" entry, a line of the form "model name : text". The + 2 steps over
// the colon and the space after it. Processors whose listing has no such entry are reported as
// unknown.
std::string cpu_name()
{
    std::string text = benchrun::read_file("/proc/cpuinfo");
    size_t at = text.find("model name");
    if (at == std::string::npos) return "unknown processor";
    size_t colon = text.find(':', at);
    size_t end = text.find('\n', colon);
    return text.substr(colon + 2, end - colon - 2);
}

std::string machine_line()
{
    utsname u{};
    ::uname(&u);
    // KFL14_BUILD_TYPE is a string from the build and may be empty; its first character is then
    // the terminating zero.
    const char* build = *KFL14_BUILD_TYPE ? KFL14_BUILD_TYPE : "no build type";
    char text[512];
    std::snprintf(text, sizeof text, "%s, %ld online processors, Linux %s %s, GCC %s, %s build",
                  cpu_name().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), u.release, u.machine, __VERSION__,
                  build);
    return text;
}

// Wall time less the process start-up and the delays, over the accesses
// beyond the start-up's.
double host_ns(const Result& r, const Result& start_up, double delay_scale)
{
    // Converted before the subtraction: the counts are unsigned, and a run with fewer accesses
    // than the start-up would wrap round to a huge number and pass the test below.
    double accesses = static_cast<double>(r.counted.total()) - static_cast<double>(start_up.counted.total());
    // -1 stands for no figure. The table shows it as "-", and being below the target it cannot
    // count as a miss.
    if (accesses < large_run_accesses) return -1;
    // The model knows the nominal delays, but real ones last a little longer. With a 10 us delay
    // measured at 10.2 us on average the scale is 1.02, and 20 ms of nominal delays take 20.4 ms
    // off the wall time.
    double delays_s = static_cast<double>(r.expected.delays.nominal_ns()) * 1e-9 * delay_scale;
    // For example, 60 ms of wall time less 4 ms of start-up and 20 ms of delays leave 36 ms, which
    // over 3,000,000 accesses is 12 ns each.
    return (r.best_wall_s - start_up.best_wall_s - delays_s) * 1e9 / accesses;
}

}  // namespace

// Prints the report as Markdown on standard output, with errors and the --verbose lines on
// standard error. The sections depend on each other: the in-process timing uses the benches
// run_setup leaves behind, and the command table needs the measured delays.
int main(int argc, char** argv)
{
    CLI::App app{
        "kfl14-benchmark: port accesses, protocol cost and timing of every kfl14 command on simulated benches"};
    std::string work;
    unsigned reps = 5;
    bool keep = false;
    app.add_option("--work", work,
                   "directory for the benches and files (default: a new one in /tmp, removed after)");
    app.add_option("--reps", reps, "runs of each command (default 5)")->check(CLI::Range(1, 100));
    app.add_flag("--keep", keep, "keep the work directory");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "show every run's times on standard error");
    std::vector<std::string> bench_options;
    // The callbacks run while the command line is parsed, later than this loop, so busy is
    // captured by value: by reference it would be gone by then. Each adds the option and its
    // number as two words, the form in which kfl14-sim new gets its arguments.
    for (const char* busy : {"--program-busy-reads", "--erase-busy-reads"})
        app.add_option_function<unsigned>(
               busy,
               [&bench_options, busy](unsigned n) {
                   bench_options.emplace_back(busy);
                   bench_options.push_back(std::to_string(n));
               },
               std::string("passed to kfl14-sim new (default: its own)"))
            ->type_name("N");
    bool no_real_ports = false;
    app.add_flag("--no-real-ports", no_real_ports, "leave out the cost model of the real backends");
    bool durations = false;
    app.add_flag("--durations", durations,
                 "print docs/durations.md, the jobs' durations from the cost model, and nothing else");
    // The macro returns from main by itself for --help or a bad option, before a work directory
    // has been made.
    CLI11_PARSE(app, argc, argv);

    // Declared outside the try block so that the handler can clean up as well. It becomes true
    // only for a directory made here without --keep: one given with --work is never removed.
    bool made_work = false;
    try {
        std::string bin = benchrun::own_dir();
        // Checked before anything is created, so that a missing build is told at once and by name
        // and not as a failed run.
        for (const char* tool : {"kfl14", "kfl14-sim"})
            if (::access((bin + "/" + tool).c_str(), X_OK) != 0)
                throw std::runtime_error(bin + "/" + tool +
                                         " is missing: build the kfl14 and kfl14-sim targets");
        if (work.empty()) {
            // An array and not a pointer to a literal, because mkdtemp writes the real name over
            // the six X characters.
            char name[] = "/tmp/kfl14-benchmark-XXXXXX";
            if (!::mkdtemp(name)) throw std::runtime_error("cannot create a directory in /tmp");
            work = name;
            made_work = !keep;
        }
        fs::create_directories(work);
        // The tools run with their working directory inside the benches, where a relative --work
        // path would lead somewhere else, so it is made absolute. canonical needs an existing
        // path, hence the create_directories before it.
        work = fs::canonical(work).string();

        if (durations) {
            // In this mode standard output is the page itself, so nothing else may be printed
            // there before it.
            std::fputs(benchrun::durations_page(bin, work).c_str(), stdout);
            if (made_work) fs::remove_all(work);
            // Buffered text may fail to be written only now; a page cut short, by a full disk for
            // instance, thus ends with 2 and not 0.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }

        std::string busy_text;
        for (const std::string& o : bench_options) busy_text += " " + o;
        std::printf(
            "# kfl14 benchmark\n\nMachine: %s\n\nBenches in %s (kfl14-sim new%s), %u runs of each "
            "command.\n\n",
            machine_line().c_str(), work.c_str(), busy_text.empty() ? " defaults" : busy_text.c_str(), reps);
        // The runs that follow take a while; flushing shows the heading before they start.
        std::fflush(stdout);

        // In the cartridge header, RAM size code 3 stands for 32 KB and 4 for 128 KB, in step with
        // the SRAM size and the bank count beside them.
        const std::vector<Setup> setups = {
            {Chip::win4, Mode::spp, "win4", "512K", "32K", "3", 4},
            {Chip::win4, Mode::epp, "win4", "512K", "32K", "3", 4},
            {Chip::mx16, Mode::spp, "mx16", "2M", "128K", "4", 16},
            {Chip::mx16, Mode::epp, "mx16", "2M", "128K", "4", 16},
        };
        Benchmark bench(bin, work, reps, bench_options, verbose);
        for (const Setup& s : setups) bench.run_setup(s);

        // In-process timings: delays first, so the per-command host figure
        // can take the delays' real length off the wall time.
        std::vector<benchrun::DelayTiming> delays = benchrun::time_delays();
        // Stays 0 when no delay of 10 us was measured, and host_ns then takes no delays off, which
        // makes its figures higher and not lower.
        double delay_scale = 0;
        for (const benchrun::DelayTiming& d : delays)
            if (d.nominal_us == 10) delay_scale = d.mean_us / d.nominal_us;

        std::vector<std::pair<Mode, benchrun::AccessTiming>> access_timings;
        for (const Setup& s : setups) {
            // Only the two 16-Mbit benches are used, one a mode. The commands on them are done by
            // now, so moving their data about disturbs no result.
            if (s.chip != Chip::mx16) continue;
            std::string dir = work + "/" + s.name();
            access_timings.emplace_back(s.mode,
                                        benchrun::time_accesses(dir + "/bench", s.mode, dir + "/counters"));
        }

        bool all_agree = true;
        bool host_ok = true;
        bool write_ok = true;
        std::printf("## Commands\n\n");
        std::printf(
            "Accesses are the bench's counts; \"protocol\" is what the link protocol requires for the run "
            "(start-up probe, init_port, flash probes, the command, end_port, and the polls the chip's busy "
            "time asks for), the same in every run. Wall: the best and the worst run; host ns/access is (wall - start-up run - delays) / "
            "(accesses - start-up accesses), from the best run, shown for runs of at least a million accesses (on fewer the "
            "difference of two process times is noise). Delays: their nominal total. Real port: the accesses at "
            "1 us each plus the delays.\n\n");
        std::printf(
            "| chip | mode | command | writes | reads | protocol writes | protocol reads | agree | wall ms | "
            "host ns/access | delays ms | real port s |\n");
        std::printf("|---|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|\n");
        const Result* start_up = nullptr;
        for (const Result& r : bench.results()) {
            // Moves on to the new baseline when a setup's first row comes up, so each command is
            // held against the start-up of its own chip and mode. The pointer stays valid because
            // no result is added any more.
            if (r.command == Command::start_up) start_up = &r;
            double ns = start_up && r.command != Command::start_up ? host_ns(r, *start_up, delay_scale) : -1;
            char ns_text[32] = "-";
            if (ns >= 0) std::snprintf(ns_text, sizeof ns_text, "%.1f", ns);
            // One command over the target is enough to miss it; the in-process figures further
            // down can clear the same flag.
            if (ns > host_target_ns) host_ok = false;
            double delays_ms = static_cast<double>(r.expected.delays.nominal_ns()) * 1e-6;
            // With 2,000,000 accesses and 500 ms of delays, this is 2 s + 0.5 s = 2.5 s.
            double real_s = static_cast<double>(r.counted.total()) * real_access_s + delays_ms * 1e-3;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %.1f / %.1f | %s | %.2f | %.2f |\n",
                        chip_label(r.setup.chip).c_str(), mode_label(r.setup.mode).c_str(),
                        model::command_option(r.command), benchrun::with_commas(r.counted.writes).c_str(),
                        benchrun::with_commas(r.counted.reads).c_str(),
                        benchrun::with_commas(r.expected.count.writes).c_str(),
                        benchrun::with_commas(r.expected.count.reads).c_str(), r.agrees ? "yes" : "**NO**",
                        r.best_wall_s * 1e3, r.worst_wall_s * 1e3, ns_text, delays_ms, real_s);
            if (!r.agrees) all_agree = false;
            if (r.setup.chip == Chip::mx16 && r.command == Command::write) {
                double limit = r.setup.mode == Mode::epp ? 1.0 : 2.0;
                // The slowest repetition decides, and reaching the limit exactly is already a
                // miss.
                if (r.worst_wall_s >= limit) write_ok = false;
            }
        }
        std::printf("\n");
        for (const Result& r : bench.results())
            if (!r.agrees)
                std::printf("- %s %s %s: %s\n", chip_label(r.setup.chip).c_str(),
                            mode_label(r.setup.mode).c_str(), model::command_option(r.command),
                            r.problem.c_str());

        std::printf("\n## Host time per simulated access (in-process)\n\n");
        std::printf(
            "ROM banks read and SRAM pages written in bursts through the bus and link routines, io_in/io_out, "
            "the simulated backend and the model of the card and cartridge; no process start-up, no delays.\n\n");
        std::printf("| mode | accesses | seconds | ns/access |\n|---|---:|---:|---:|\n");
        for (const auto& [m, t] : access_timings) {
            std::printf("| %s | %s | %.3f | %.2f |\n", mode_label(m).c_str(),
                        benchrun::with_commas(t.accesses).c_str(), t.seconds, t.ns_per_access());
            if (t.ns_per_access() > host_target_ns) host_ok = false;
        }

        bool delays_ok = true;
        std::printf("\n## Delays (in-process)\n\n");
        std::printf(
            "| delay | calls | nominal us | min us | mean us | 99.9 %% us | max us | shorter than nominal | "
            "over nominal + 50 us |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        uint64_t long_calls = 0;
        uint64_t calls = 0;
        double worst_late_us = 0;
        const char* worst_delay = "";
        for (const benchrun::DelayTiming& d : delays) {
            std::printf("| %s | %llu | %.0f | %.2f | %.2f | %.2f | %.2f | %llu | %llu |\n", d.name,
                        static_cast<unsigned long long>(d.calls), d.nominal_us, d.min_us, d.mean_us,
                        d.p999_us, d.max_us, static_cast<unsigned long long>(d.short_calls),
                        static_cast<unsigned long long>(d.long_calls));
            // A delay may never end early; one that the scheduler or an interrupt takes the processor
            // from ends late by that much, so lateness is judged on the 99.9th percentile.
            if (d.short_calls || d.p999_us > d.nominal_us + 50) delays_ok = false;
            // The counts of late calls are only reported next to the verdict. They do not decide
            // it, as up to 0.1 % of a delay's calls may be later than the limit.
            long_calls += d.long_calls;
            calls += d.calls;
            // Finds the single latest call among all delays, measured from each one's own nominal
            // length: 70 us on a 10 us delay is 60 us late and outranks 150 us on a 100 us delay.
            if (d.max_us - d.nominal_us > worst_late_us) {
                worst_late_us = d.max_us - d.nominal_us;
                worst_delay = d.name;
            }
        }

        // These two print their sections as they run, so they have to come before the Targets
        // heading; only their verdict lines are kept for it.
        const SaveCosts saves = run_saves(bin, work);
        const ChangedCosts changed = run_changed_only(bin, work);

        benchrun::CostTargets cost;
        if (!no_real_ports) cost = benchrun::run_real_ports(bin, work);

        auto verdict = [](bool ok) { return ok ? "met" : "**MISSED**"; };
        std::printf("\n## Targets\n\n");
        std::printf("- host time per simulated access at most %.0f ns: %s\n", host_target_ns,
                    verdict(host_ok));
        std::printf(
            "- 2 MB write and verify on the 16-Mbit bench under 1 s (EPP) and 2 s (SPP), slowest run: %s\n",
            verdict(write_ok));
        std::printf("- every delay at least nominal, and 99.9 %% of the calls at most 50 us over: %s",
                    verdict(delays_ok));
        std::printf(" (%llu of %llu calls over; the worst: %s, %.1f us over)\n",
                    static_cast<unsigned long long>(long_calls), static_cast<unsigned long long>(calls),
                    worst_delay, worst_late_us);
        std::printf("- accesses beyond the protocol: %s\n", all_agree ? "none" : "**FOUND**");
        for (const std::string& line : saves.lines) std::printf("%s\n", line.c_str());
        for (const std::string& line : changed.lines) std::printf("%s\n", line.c_str());
        for (const std::string& line : cost.lines) std::printf("%s\n", line.c_str());

        // Everything that reads files from the work directory has run by now; the verdict below
        // uses values in memory.
        if (made_work) fs::remove_all(work);
        // Each flag must hold for 0. A missed target is a result and gives 1, while a benchmark
        // that could not be carried out leaves through the handler with 2.
        return host_ok && write_ok && delays_ok && all_agree && saves.met && changed.met && cost.met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kfl14-benchmark: %s\n", e.what());
        if (made_work) fs::remove_all(work);
        return 2;
    }
}
