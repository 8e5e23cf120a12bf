// Stop signals delivered to the real kfl14 binary at many points of a run
// on a bench. Pacing gives each run a known least length, so that every
// signal lands while the run still has work to do. Whatever the point, the
// run exits by itself with 128 + the signal, with its messages so far
// flushed and nothing else said; the trace holds every access up to the
// stop; the bench's saved state is exactly what those accesses made of the
// card (the trace replayed on a model of the same bench gives it); a card
// that was reported found is back to idle; and the next run finds it.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/hardware/machine.h"
#include "tests/support/card_protocol.h"
#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
const std::string& report = test::found_at_port1;
// end_port on a card driven in EPP mode.
const std::vector<std::string> end_port_lines = {"out 0x037a 0x01", "out 0x037b 0x02", "out 0x037a 0x01",
                                                 "out 0x037c 0x00", "out 0x037a 0x04"};

using test::read_text;

using test::lines_of;

// The bench as it was before a run: enough to build the same machine.
struct BenchCopy {
    sim::Config config;
    std::string state;
    std::string rom;
    std::string sram;
};

BenchCopy copy_of(const std::string& bench)
{
    BenchCopy copy;
    std::string error;
    EXPECT_TRUE(sim::read_bench_config(bench, copy.config, error)) << error;
    copy.state = read_text(bench + "/state");
    copy.rom = read_text(bench + "/rom.bin");
    copy.sram = read_text(bench + "/sram.bin");
    return copy;
}

std::span<uint8_t> bytes(std::string& text) { return {reinterpret_cast<uint8_t*>(text.data()), text.size()}; }

// Replays a trace on the bench as it was before the run and checks that the
// bench the run left is what those accesses make of it.
void expect_saved_as_traced(BenchCopy before, const std::string& trace, const std::string& bench)
{
    sim::Machine machine(before.config, bytes(before.rom), bytes(before.sram));
    ASSERT_TRUE(machine.load_state(before.state));
    std::vector<test::Access> accesses;
    std::string error;
    ASSERT_TRUE(test::parse_trace(trace, accesses, error)) << error;
    ASSERT_TRUE(test::replay(accesses, machine));
    EXPECT_EQ(machine.save_state(), read_text(bench + "/state"))
        << "the saved state is not the traced accesses' own";
    EXPECT_TRUE(before.rom == read_text(bench + "/rom.bin"));
    EXPECT_TRUE(before.sram == read_text(bench + "/sram.bin"));
}

// The lock is the bench directory's.
bool locked(const std::string& bench) { return test::locked_elsewhere(bench); }

struct Command {
    const char* name;
    std::vector<std::string> bench;  // options of "kfl14-sim new" after the directory
    std::vector<std::string> args;
    const char* err = "";  // of the whole run; "{hashes NAME}" is the hash line of work/NAME
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

class SignalDuringARun : public testing::TestWithParam<Command> {
protected:
    void SetUp() override
    {
        scratch_.keep_after_failure();
        fs::create_directories(scratch_ / "work");
        tool({"mkrom", "game.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"});
        tool({"mkrom", "mbc1.gb", "--size", "2M", "--type", "mbc1", "--ram", "8K"});
        tool({"mkrom", "mbc5.gb", "--size", "64K", "--type", "0x1B", "--ram", "128K"});
        test::write_bytes(scratch_ / "work/save.sav", test::random_bytes(131072, 17));
    }

    void tool(const std::vector<std::string>& args)
    {
        const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, scratch_ / "work");
        ASSERT_EQ(r.code, 0) << "kfl14-sim " << args[0] << ": " << r.err;
    }
    void new_bench(const std::string& name)
    {
        std::vector<std::string> args = {"new", scratch_ / name};
        args.insert(args.end(), GetParam().bench.begin(), GetParam().bench.end());
        tool(args);
    }
    test::Result kfl14(const std::vector<std::string>& env, const std::string& capture)
    {
        fs::create_directories(scratch_ / capture);
        return test::run_program(test::program_path("kfl14"), GetParam().args, scratch_ / "work", env,
                                 scratch_ / capture);
    }

    test::TempDir scratch_;
};

// Points are fractions of the run's least length; the signals take turns.
TEST_P(SignalDuringARun, EndsAtOnceWithTheCardIdleAndTheBenchSaved)
{
    const Command& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(new_bench("reference"));
    const test::Result whole =
        kfl14({"KFL14_SIM=" + (scratch_ / "reference"), "KFL14_TRACE=" + (scratch_ / "ref.trace")}, "ref");
    ASSERT_EQ(whole.signal, 0);
    ASSERT_EQ(whole.err, test::with_hash_lines(c.err, scratch_ / "work"));
    // A backup or save writes beside its file: a stopped one leaves the
    // file of the whole run as it was, and nothing else.
    const bool saves = c.args[0].rfind("-b", 0) == 0 || c.args[0] == "--backup-save";
    const std::string saved = saves ? read_text(scratch_ / ("work/" + c.args[1])) : "";
    if (saves) {
        ASSERT_FALSE(saved.empty());
    }
    const size_t accesses = lines_of(read_text(scratch_ / "ref.trace")).size();
    ASSERT_GT(accesses, 1000u);
    // At least half a second for the whole run, whatever the machine.
    const uint64_t pace_ns = std::max<uint64_t>(1, 500000000 / accesses);
    const auto least = std::chrono::nanoseconds(pace_ns * accesses);

    const double points[] = {0.0, 0.1, 0.3, 0.5, 0.75};
    unsigned turn = static_cast<unsigned>(std::hash<std::string>{}(c.name));
    for (double point : points) {
        const int sig = stop_signals[turn++ % std::size(stop_signals)];
        SCOPED_TRACE("signal " + std::to_string(sig) + " at " + std::to_string(point));
        const std::string run = "run" + std::to_string(static_cast<int>(point * 100));
        const std::string bench = scratch_ / (run + ".bench");
        const std::string trace = scratch_ / (run + ".trace");
        ASSERT_NO_FATAL_FAILURE(new_bench(run + ".bench"));
        const BenchCopy before = copy_of(bench);

        // The run's own clock starts when it has opened its trace: by then
        // its signals are set up.
        std::optional<Clock::time_point> opened;
        const auto due = std::chrono::duration_cast<Clock::duration>(least * point);
        const auto ready = [&] {
            if (!opened && fs::exists(trace)) opened = Clock::now();
            return opened && Clock::now() - *opened >= due;
        };
        fs::create_directories(scratch_ / run);
        const test::Result r = test::run_program_and_signal(
            test::program_path("kfl14"), c.args, scratch_ / "work",
            {"KFL14_SIM=" + bench, "KFL14_TRACE=" + trace, "KFL14_PACE_NS=" + std::to_string(pace_ns)},
            scratch_ / run, ready, sig);

        ASSERT_EQ(r.signal, 0) << "ended by the signal itself";
        ASSERT_EQ(r.code, 128 + sig) << "the run ended before the signal came: " << r.out;
        EXPECT_EQ(r.err, test::stopped_by(sig));
        EXPECT_EQ(r.out.rfind(test::banner, 0), 0u) << "standard output was not flushed: " << r.out;
        EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0) << r.out;

        const std::string traced = read_text(trace);
        ASSERT_NO_FATAL_FAILURE(expect_saved_as_traced(before, traced, bench));
        if (r.out.find(report) != std::string::npos) {
            const std::vector<std::string> lines = lines_of(traced);
            ASSERT_GE(lines.size(), end_port_lines.size());
            EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), end_port_lines)
                << "the card was not put back to idle";
            const std::string state = read_text(bench + "/state");
            EXPECT_NE(state.find("\ncard.mode 0x0\n"), std::string::npos) << state;
            EXPECT_NE(state.find("\ncard.control 0x4\n"), std::string::npos) << state;
            // An MBC1 in banking mode 1 would show another bank where the
            // next run reads the header.
            EXPECT_NE(state.find("\nmapper.mode 0x0\n"), std::string::npos) << state;
        }
        EXPECT_FALSE(locked(bench));
        EXPECT_FALSE(fs::exists(bench + "/misuse.log")) << read_text(bench + "/misuse.log");
        if (saves) {
            EXPECT_TRUE(read_text(scratch_ / ("work/" + c.args[1])) == saved)
                << "the earlier file was changed";
        }
        for (const fs::directory_entry& e : fs::directory_iterator(scratch_ / "work"))
            EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();

        const test::Result next =
            test::run_program(test::program_path("kfl14"), {"-i"}, scratch_ / "work", {"KFL14_SIM=" + bench});
        EXPECT_NE(next.out.find(report), std::string::npos)
            << "the next run does not find the card: " << next.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SignalDuringARun,
    testing::Values(
        Command{"write_mx16", {"--flash", "mx16"}, {"-l", "game.gb"}},
        Command{"write_win4", {"--flash", "win4", "--sram", "32K"}, {"-l", "game.gb"}},
        Command{"verify", {"--flash", "mx16", "--rom", "game.gb"}, {"-v", "game.gb"}, "{hashes game.gb}"},
        Command{"backup", {"--flash", "mx16", "--rom", "game.gb"}, {"-b", "back.gb"}, "{hashes back.gb}"},
        Command{"backup_all",
                {"--flash", "win4", "--sram", "32K", "--rom", "game.gb"},
                {"-ba", "all.gb"},
                "{hashes all.gb}{hashes all.gb 65536}"},
        Command{"sram_save", {"--flash", "mx16"}, {"-bsa", "s.sav"}},
        Command{"sram_bank_save", {"--flash", "mx16"}, {"-bs3", "b3.sav"}},
        Command{"sram_load", {"--flash", "mx16"}, {"-lsa", "save.sav"}},
        Command{"sram_bank_save_mbc1", {"--flash", "none", "--rom", "mbc1.gb"}, {"-bs3", "b3.sav"}},
        Command{"sram_test", {"--flash", "mx16"}, {"-tsf"}},
        Command{
            "backup_save",
            {"--flash", "none", "--rom", "mbc5.gb"},
            {"--backup-save", "bk.sav"},
            "kfl14: bk.sav: saved RAM of 128 KB (cartridge type 0x1B, RAM size code 0x04)\n{hashes bk.sav}"},
        // Stopped mid-restore, nothing is said of it: no line of a restore
        // read back, no hashes.
        Command{"restore_save",
                {"--flash", "none", "--rom", "mbc5.gb"},
                {"--restore-save", "save.sav"},
                "kfl14: save.sav: restored and read back: RAM of 128 KB (cartridge type 0x1B, RAM size code "
                "0x04)\n{hashes save.sav}"},
        Command{"erase_win4", {"--flash", "win4", "--sram", "32K", "--rom", "game.gb"}, {"-e"}},
        Command{"id", {"--flash", "mx16"}, {"-i"}}),
    [](const testing::TestParamInfo<Command>& p) { return std::string(p.param.name); });

// `nohup kfl14 -l game.gb &` and a log-out, or a script's background job and
// Ctrl-C: the signal the caller ignored reaches the run mid-write and the
// write goes on to its end, as it would have without it.
TEST(IgnoredSignal, AWriteGoesOnThroughASignalIgnoredAtTheStart)
{
    test::TempDir scratch;
    scratch.keep_after_failure();
    fs::create_directories(scratch / "work");
    const auto tool = [&](const std::vector<std::string>& args) {
        const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, scratch / "work");
        ASSERT_EQ(r.code, 0) << r.err;
    };
    ASSERT_NO_FATAL_FAILURE(tool({"mkrom", "game.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"}));
    ASSERT_NO_FATAL_FAILURE(tool({"new", scratch / "reference", "--flash", "mx16"}));
    const test::Result whole = test::run_program(test::program_path("kfl14"), {"-l", "game.gb"},
                                                 scratch / "work", {"KFL14_SIM=" + (scratch / "reference")});
    ASSERT_EQ(whole.code, 0) << whole.err;
    const std::string game = read_text(scratch / "work/game.gb");

    for (int sig : {SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        const std::string name = "bench" + std::to_string(sig);
        const std::string bench = scratch / name;
        const std::string trace = scratch / (name + ".trace");
        ASSERT_NO_FATAL_FAILURE(tool({"new", bench, "--flash", "mx16"}));
        std::optional<Clock::time_point> opened;
        const auto ready = [&] {
            if (!opened && fs::exists(trace)) opened = Clock::now();
            return opened && Clock::now() - *opened >= std::chrono::milliseconds(150);
        };
        // The shell ignores the signal as nohup does, and kfl14 inherits that.
        const std::string script = "trap '' " + std::to_string(sig) + "; exec \"$0\" \"$@\"";
        fs::create_directories(scratch / ("run" + std::to_string(sig)));
        const test::Result r = test::run_program_and_signal(
            "/bin/sh", {"-c", script, test::program_path("kfl14"), "-l", "game.gb"}, scratch / "work",
            {"KFL14_SIM=" + bench, "KFL14_TRACE=" + trace, "KFL14_PACE_NS=8000"},
            scratch / ("run" + std::to_string(sig)), ready, sig);
        ASSERT_TRUE(opened.has_value()) << "the run ended before the signal came";
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out, whole.out);
        EXPECT_EQ(r.err, whole.err);
        EXPECT_TRUE(read_text(bench + "/rom.bin").compare(0, game.size(), game) == 0)
            << "the cartridge does not hold the image";
    }
}

// The process other than this one that has path open, 0 for none.
pid_t holder_of(const std::string& path)
{
    std::error_code ec;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid()) continue;
        std::error_code fd_ec;
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            if (fs::read_symlink(fd.path(), link_ec) == path) return pid;
        }
    }
    return 0;
}

// The scheduler state of a process: 'R' running, 'S' asleep in a wait.
char state_of(pid_t pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// A fresh bench with a 256 KB image (sixteen banks, more than a pipe holds)
// in a scratch directory, and the whole backup of it.
class FifoRun : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_.keep_after_failure();
        fs::create_directories(scratch_ / "work");
        ASSERT_NO_FATAL_FAILURE(tool({"mkrom", "game.gb", "--size", "256K", "--type", "0x1B", "--ram", "3"}));
        ASSERT_NO_FATAL_FAILURE(tool({"new", scratch_ / "bench", "--flash", "mx16", "--rom", "game.gb"}));
        game_ = read_text(scratch_ / "work/game.gb");
        const test::Result whole =
            test::run_program(test::program_path("kfl14"), {"-b", "back.gb"}, scratch_ / "work",
                              {"KFL14_SIM=" + (scratch_ / "bench")});
        ASSERT_EQ(whole.code, 0) << whole.out;
        header_ = whole.out.substr(0, whole.out.find("rv."));
        ASSERT_NO_FATAL_FAILURE(
            tool({"new", scratch_ / "fifo.bench", "--flash", "mx16", "--rom", "game.gb"}));
        fresh_ = copy_of(scratch_ / "fifo.bench");
        fifo_ = scratch_ / "work/pipe";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    }
    void tool(const std::vector<std::string>& args)
    {
        const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, scratch_ / "work");
        ASSERT_EQ(r.code, 0) << r.err;
    }
    test::Result kfl14(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::function<bool()>& ready, int sig)
    {
        std::vector<std::string> all = {"KFL14_SIM=" + (scratch_ / "fifo.bench")};
        all.insert(all.end(), env.begin(), env.end());
        fs::create_directories(scratch_ / "run");
        return test::run_program_and_signal(test::program_path("kfl14"), args, scratch_ / "work", all,
                                            scratch_ / "run", ready, sig);
    }
    // The run left the bench as its trace says, released, and no
    // temporary file.
    void expect_left_clean(const std::string& trace)
    {
        ASSERT_NO_FATAL_FAILURE(expect_saved_as_traced(fresh_, read_text(trace), scratch_ / "fifo.bench"));
        EXPECT_FALSE(locked(scratch_ / "fifo.bench"));
        for (const fs::directory_entry& e : fs::directory_iterator(scratch_ / "work"))
            EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();
    }

    test::TempDir scratch_;
    std::string game_;
    std::string header_;
    BenchCopy fresh_;
    std::string fifo_;
};

// `mkfifo p; kfl14 -b p` with no reader: the run waits for one in the open
// until a stop signal, then ends as stopped (it used to open the FIFO for
// reading too, and no signal but SIGKILL ended the wait).
TEST_F(FifoRun, ABackupIntoAFifoNobodyReadsWaitsUntilAStop)
{
    std::optional<pid_t> waiting;
    const auto ready = [&] {
        const pid_t pid = holder_of(scratch_ / "fifo.bench");
        if (pid == 0 || state_of(pid) != 'S') return false;
        if (!waiting) waiting = pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return state_of(pid) == 'S';
    };
    const std::string trace = scratch_ / "wait.trace";
    const test::Result r = kfl14({"-b", "pipe"}, {"KFL14_TRACE=" + trace}, ready, SIGTERM);
    ASSERT_EQ(r.signal, 0) << "not ended by the stop";
    EXPECT_EQ(r.code, 128 + SIGTERM);
    EXPECT_EQ(r.out, header_);
    EXPECT_EQ(r.err, test::stopped_by(SIGTERM));
    expect_left_clean(trace);
}

// A backup into a FIFO whose reader has stopped reading: kfl14 waits to
// write a bank when the signal comes, and the stop ends that wait: the
// reader gets the banks written whole before it, and the run stops as from
// anywhere else.
TEST_F(FifoRun, AWaitingWriteEndsOnAStop)
{
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const auto blocked = [&] {
        int queued = 0;
        if (ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity) return false;
        const pid_t writer = holder_of(fifo_);
        return writer != 0 && state_of(writer) == 'S';
    };
    const std::string trace = scratch_ / "fifo.trace";
    const test::Result r = kfl14({"-b", "pipe"}, {"KFL14_TRACE=" + trace}, blocked, SIGTERM);
    std::string drained;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        drained.append(buffer, static_cast<size_t>(n));
    ::close(reader);

    ASSERT_EQ(r.signal, 0) << "not ended by the stop";
    EXPECT_EQ(r.code, 128 + SIGTERM);
    EXPECT_EQ(r.err, test::stopped_by(SIGTERM));
    const size_t banks = static_cast<size_t>(capacity) / 16384;
    std::string expected = header_;
    for (size_t n = 0; n < banks; ++n) expected += "rv.";
    EXPECT_EQ(r.out, expected + "rv") << "the signal came during the write of bank " << banks;
    EXPECT_EQ(drained.size(), banks * 16384);
    EXPECT_TRUE(drained == game_.substr(0, drained.size()));
    expect_left_clean(trace);
}

// A FIFO target is opened for writing only: a reader that goes away ends
// the run as a gone reader of standard output does.
TEST_F(FifoRun, AReaderThatGoesEndsTheRunAsAGoneReader)
{
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    bool gone = false;
    const auto read_then_go = [&] {
        int queued = 0;
        if (gone || ioctl(reader, FIONREAD, &queued) != 0 || queued < 16384) return false;
        ::close(reader);
        gone = true;
        return false;
    };
    const std::string trace = scratch_ / "gone.trace";
    const test::Result r = kfl14({"-b", "pipe"}, {"KFL14_TRACE=" + trace}, read_then_go, 0);
    if (!gone) ::close(reader);
    ASSERT_TRUE(gone);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 128 + SIGPIPE) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(header_ + "rv", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Backup Rom success"), std::string::npos) << r.out;
    expect_left_clean(trace);
}

// A trace into a FIFO whose reader stalls: the run waits to write it, and a
// stop ends the wait (it used to take SIGKILL, which left the backup's
// temporary file behind). The trace's end is lost, and said so.
TEST_F(FifoRun, AStalledTraceFifoEndsOnAStop)
{
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    const auto stalled = [&] {
        int queued = 0;
        // Within a page of full: the trace's lines do not fill the pipe's
        // pages exactly.
        if (ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity - 4096) return false;
        const pid_t writer = holder_of(fifo_);
        return writer != 0 && state_of(writer) == 'S';
    };
    test::write_bytes(scratch_ / "work/back.gb", test::random_bytes(1000, 3));
    const std::string before = read_text(scratch_ / "work/back.gb");
    const test::Result r = kfl14({"-b", "back.gb"}, {"KFL14_TRACE=" + fifo_}, stalled, SIGINT);
    ::close(reader);
    ASSERT_EQ(r.signal, 0) << "not ended by the stop";
    EXPECT_EQ(r.code, 128 + SIGINT);
    EXPECT_EQ(r.err.rfind("kfl14: cannot write the trace file", 0), 0u) << r.err;
    EXPECT_TRUE(read_text(scratch_ / "work/back.gb") == before);
    EXPECT_FALSE(locked(scratch_ / "fifo.bench"));
    for (const fs::directory_entry& e : fs::directory_iterator(scratch_ / "work"))
        EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();
}

}  // namespace
