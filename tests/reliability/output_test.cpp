// What the real kfl14 writes when the world around it fails it: standard
// descriptors closed at the start, standard output that cannot be written,
// a trace that cannot be written, backup targets the user may not write.
// Nothing lands where it does not belong, and a run whose output is lost
// does not end with status 0.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"

namespace {

namespace fs = std::filesystem;
using Ran = test::Result;
using test::slurp;
using test::Streams;

using test::header_64k;
const std::string backup_64k = header_64k + "rv.rv.rv.rv.Backup Rom success\n";

using test::one_whole_line;

class Output : public test::BenchRun {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-output", "work")); }
    // The card back at idle and no misuse: the run ended as it should.
    void expect_bench_left_idle()
    {
        const std::string state = slurp(path("bench/state"));
        EXPECT_NE(state.find("\ncard.control 0x4\n"), std::string::npos) << state;
        EXPECT_FALSE(fs::exists(path("bench/misuse.log"))) << slurp(path("bench/misuse.log"));
    }
    // Every file below dir whose contents hold text.
    std::vector<std::string> files_holding(const std::string& dir, const std::string& text)
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && slurp(e.path().string()).find(text) != std::string::npos)
                found.push_back(e.path().string());
        return found;
    }
};

// A descriptor 0, 1 or 2 closed at the start is /dev/null for the run, so
// no file the run opens takes its number: the usage text, the banner and
// the messages land in no bench file, trace or backup.
TEST_F(Output, ClosedStandardDescriptorsTakeNoFile)
{
    Streams no_err;
    no_err.err = test::closed();
    const Ran usage = kfl14({"-E"}, {}, no_err);
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.out, test::banner);
    EXPECT_EQ(files_holding(path("bench"), "Usage"), std::vector<std::string>{});

    Streams no_out;
    no_out.out = test::closed();
    // The usage text flushes the banner while the trace is open.
    for (const std::string option : {"-i", "-E"}) {
        SCOPED_TRACE(option);
        fs::remove(path("work/trace.txt"));
        const Ran traced = kfl14({option}, {"KFL14_TRACE=" + path("work/trace.txt")}, no_out);
        EXPECT_EQ(traced.code, option == "-i" ? 0 : 2) << traced.err;
        const std::string trace = slurp(path("work/trace.txt"));
        EXPECT_TRUE(std::regex_match(trace, std::regex("((in|out) 0x[0-9a-f]{4} 0x[0-9a-f]{2}\n)+")))
            << "the trace holds more than its lines: " << trace.substr(0, 200);
    }

    const Ran backup = kfl14({"-b", "back.gb"}, {}, no_out);
    EXPECT_EQ(backup.code, 0) << backup.err;
    EXPECT_TRUE(slurp(path("work/back.gb")) == slurp(path("work/game.gb")))
        << "the backup holds more than the ROM";

    Streams none;
    none.in = test::closed();
    none.out = test::closed();
    none.err = test::closed();
    EXPECT_EQ(kfl14({"-bsa", "s.sav"}, {"KFL14_TRACE=" + path("work/t2.txt")}, none).code, 0);
    EXPECT_EQ(fs::file_size(path("work/s.sav")), 131072u);
    EXPECT_EQ(files_holding(path("work"), "Parallel EPP/SPP"), std::vector<std::string>{});
    EXPECT_EQ(files_holding(path("bench"), "Parallel EPP/SPP"), std::vector<std::string>{});
    expect_bench_left_idle();

    // kfl14-sim too: its report lands in none of the bench's files.
    const Ran made = test::run_program_with(bin_ + "/kfl14-sim", {"new", "closed.bench", "--flash", "win4"},
                                            root_, {}, none, root_);
    EXPECT_EQ(made.code, 0);
    EXPECT_EQ(files_holding(path("closed.bench"), "made the bench"), std::vector<std::string>{});
    const Ran works = run(bin_ + "/kfl14", {"-i"}, {"KFL14_SIM=" + path("closed.bench")});
    EXPECT_EQ(works.code, 0) << works.err;
}

// Standard output that cannot be written (a full disk): the command's
// work is done, its messages are lost, and the run says so and fails.
TEST_F(Output, LostStandardOutputFailsTheRun)
{
    Streams full;
    full.out = test::to_file("/dev/full");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* hashed = nullptr;  // the file whose hash line comes first
    };
    const std::string wrong = path("work/wrong.gb");
    std::ofstream(wrong, std::ios::binary) << std::string(32768, 'x');
    const Case cases[] = {{{"-i"}, 1},
                          {{"-b", "back.gb"}, 1, "back.gb"},
                          {{"-c", "game.gb"}, 1, "game.gb"},
                          {{"-c", "wrong.gb"}, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Ran r = kfl14(c.args, {}, full);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, c.code);
        const std::string hashes = c.hashed ? test::hash_line(path("work"), c.hashed) : "";
        ASSERT_EQ(r.err.substr(0, hashes.size()), hashes);
        const std::string err = r.err.substr(hashes.size());
        EXPECT_TRUE(one_whole_line(err)) << r.err;
        EXPECT_EQ(err.rfind("kfl14: standard output could not be written", 0), 0u) << r.err;
        expect_bench_left_idle();
    }
    EXPECT_TRUE(slurp(path("work/back.gb")) == slurp(path("work/game.gb")));

    // A run stopped by a signal says it too, and keeps the signal's status.
    const Ran stopped =
        run("/usr/bin/timeout", {"--preserve-status", "-s", "TERM", "0.3", bin_ + "/kfl14", "-tsf"},
            {"KFL14_SIM=" + path("bench"), "KFL14_PACE_NS=20000"}, full);
    EXPECT_EQ(stopped.code, 128 + SIGTERM);
    // The lost output's line, then the stop's.
    const size_t first = stopped.err.find('\n') + 1;
    EXPECT_TRUE(one_whole_line(stopped.err.substr(0, first))) << stopped.err;
    EXPECT_EQ(stopped.err.rfind("kfl14: standard output could not be written", 0), 0u) << stopped.err;
    EXPECT_EQ(stopped.err.substr(first), test::stopped_by(SIGTERM));
    expect_bench_left_idle();
}

// A pipe whose reader has gone, with SIGPIPE ignored by the caller: the
// writes fail, and the line says so, not that a disk is full.
TEST_F(Output, APipeWithoutItsReaderIsNamedSo)
{
    const std::string err = path("work/err.txt");
    const test::Result r = test::run_program_with_reader_gone(
        "/bin/sh", {"-c", "trap '' PIPE; exec \"$0\" -i 2> \"$1\"", bin_ + "/kfl14", err}, path("work"),
        {"KFL14_SIM=" + path("bench")});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        slurp(err),
        "kfl14: standard output could not be written: the program reading it ended before the run did, "
        "and the run's messages are incomplete; let it read to the end, or send the output to a file\n");
    expect_bench_left_idle();
}

// The same pipe with SIGPIPE as it comes: the signal stops the run, and
// its one line says why; the failed writes add none of their own.
TEST_F(Output, APipeWithoutItsReaderStopsTheRunWithOneLine)
{
    for (const char* command : {"-i", "-tsf"}) {
        SCOPED_TRACE(command);
        const std::string err = path("work/err.txt");
        const test::Result r = test::run_program_with_reader_gone(
            "/bin/sh", {"-c", "trap - PIPE; exec \"$0\" \"$1\" 2> \"$2\"", bin_ + "/kfl14", command, err},
            path("work"), {"KFL14_SIM=" + path("bench")});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, 128 + SIGPIPE);
        EXPECT_EQ(slurp(err), test::stopped_by(SIGPIPE));
        // The banner's write raised it: the run stopped before the card.
        EXPECT_FALSE(fs::exists(path("bench/misuse.log"))) << slurp(path("bench/misuse.log"));
    }
}

// Both streams into one file (2>&1): a kfl14: line after the letters
// begins a line of its own, a newline going first on standard error;
// standard output's bytes are those it has when the streams go apart.
TEST_F(Output, BothStreamsInOneFileKeepTheMessagesOnLinesOfTheirOwn)
{
    for (const char* bench : {"bench", "bench2"}) {
        if (std::string(bench) != "bench") tool({"new", bench, "--flash", "mx16", "--rom", "work/game.gb"});
        tool({"set", bench, "faults.card_dies_after", "60000"});
    }
    const Ran apart = kfl14({"-b", "back.gb"});
    ASSERT_EQ(apart.code, 1) << apart.err;
    ASSERT_EQ(apart.err.rfind("kfl14: the card stopped answering", 0), 0u) << apart.err;
    ASSERT_NE(apart.out.back(), '\n') << "the card stopped after a whole line: " << apart.out;

    const Ran both = run("/bin/sh", {"-c", "exec \"$0\" -b back.gb > both.txt 2>&1", bin_ + "/kfl14"},
                         {"KFL14_SIM=" + path("bench2")});
    EXPECT_EQ(both.code, 1);
    EXPECT_EQ(slurp(path("work/both.txt")), apart.out + "\n" + apart.err);
}

// A trace that cannot be written: at the close of a short run, the run
// fails; in the middle of a long one, the run stops there as a stop
// signal stops it, the card back at idle.
TEST_F(Output, ATraceThatCannotBeWrittenStopsTheRun)
{
    const Ran whole = kfl14({"-tsf"});
    ASSERT_EQ(whole.code, 0) << whole.err;

    const Ran id = kfl14({"-i"}, {"KFL14_TRACE=/dev/full"});
    EXPECT_EQ(id.code, 1);
    EXPECT_EQ(id.out, test::banner + test::found_at_port1 + test::macronix_codes);
    EXPECT_TRUE(one_whole_line(id.err)) << id.err;
    EXPECT_EQ(
        id.err.rfind("kfl14: cannot write the trace file /dev/full named by KFL14_TRACE (No space left on "
                     "device): the trace is incomplete;",
                     0),
        0u)
        << id.err;

    const Ran test_run = kfl14({"-tsf"}, {"KFL14_TRACE=/dev/full"});
    EXPECT_EQ(test_run.code, 1);
    EXPECT_LT(test_run.out.size(), whole.out.size());
    EXPECT_EQ(whole.out.compare(0, test_run.out.size(), test_run.out), 0) << test_run.out;
    EXPECT_TRUE(one_whole_line(test_run.err)) << test_run.err;
    EXPECT_NE(test_run.err.find("the trace is incomplete and the run stops here"), std::string::npos)
        << test_run.err;
    expect_bench_left_idle();

    // A FIFO that no process reads is refused at once.
    ASSERT_EQ(::mkfifo(path("work/unread").c_str(), 0600), 0);
    const Ran unread = kfl14({"-i"}, {"KFL14_TRACE=" + path("work/unread")});
    EXPECT_NE(unread.signal, SIGKILL) << "the open of the trace hangs";
    EXPECT_EQ(unread.code, 1);
    EXPECT_EQ(unread.out, test::banner);
    EXPECT_EQ(unread.err.rfind("kfl14: cannot create the trace file", 0), 0u) << unread.err;

    // A disk that fills at 100,000 bytes of trace: cut there, mid-line.
    const Ran limited = run(bin_ + "/fsize_limit", {"100000", bin_ + "/kfl14", "-tsf"},
                            {"KFL14_SIM=" + path("bench"), "KFL14_TRACE=" + path("work/trace.txt")});
    EXPECT_EQ(limited.code, 1);
    EXPECT_EQ(fs::file_size(path("work/trace.txt")), 100000u);
    EXPECT_NE(limited.err.find("(File too large)"), std::string::npos) << limited.err;
    EXPECT_TRUE(one_whole_line(limited.err)) << limited.err;
    expect_bench_left_idle();
}

// The counters: a FIFO that no process reads held the run's end for good,
// and a full disk or a missing folder lost them with exit 0. The FIFO and
// the folder are refused before the first access, as the trace's are.
TEST_F(Output, CountersThatCannotBeWrittenFailTheRun)
{
    ASSERT_EQ(::mkfifo(path("work/counts").c_str(), 0600), 0);
    const Ran fifo = kfl14({"-i"}, {"KFL14_SIM_COUNTERS=counts"});
    EXPECT_EQ(fifo.code, 1);
    EXPECT_EQ(fifo.out, test::banner);
    EXPECT_EQ(fifo.err,
              "kfl14: the counters file counts named by KFL14_SIM_COUNTERS is a FIFO that no process reads: "
              "start its reader first, or name a regular file\n");

    const Ran missing = kfl14({"-i"}, {"KFL14_SIM_COUNTERS=nowhere/counts"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, test::banner);
    EXPECT_NE(missing.err.find("its folder nowhere does not exist"), std::string::npos) << missing.err;

    const Ran full = kfl14({"-i"}, {"KFL14_SIM_COUNTERS=/dev/full"});
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.out, test::banner + test::found_at_port1 + test::macronix_codes);
    EXPECT_EQ(full.err.rfind("kfl14: cannot write the counters file /dev/full named by KFL14_SIM_COUNTERS "
                             "(No space left on device)",
                             0),
              0u)
        << full.err;
    EXPECT_TRUE(one_whole_line(full.err)) << full.err;
    expect_bench_left_idle();
}

// Root runs these as a user without the power to override permissions.
std::vector<std::string> as_plain_user(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"--bounding-set=-dac_override,-dac_read_search", "--", program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// A backup goes to a temporary file beside its target and replaces it
// whole; a target the user may not write is refused as before, and so is
// one in a folder the user may not write (no temporary file can be made
// there), which is never written in place.
TEST_F(Output, BackupTargetsKeepTheirPermissions)
{
    const bool root = ::geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "root, and no setpriv to run as a plain user";
    const auto backup = [&](const std::string& target) {
        const std::string program = bin_ + "/kfl14";
        const std::vector<std::string> args = {"-b", target};
        const std::vector<std::string> env = {"KFL14_SIM=" + path("bench")};
        return root ? run("/usr/bin/setpriv", as_plain_user(program, args), env) : run(program, args, env);
    };
    const std::string old_text = "an older backup";

    std::ofstream(path("work/kept.gb")) << old_text;
    fs::permissions(path("work/kept.gb"), fs::perms::owner_read | fs::perms::group_read);
    const Ran refused = backup("kept.gb");
    EXPECT_EQ(refused.code, 255);
    EXPECT_EQ(refused.out, test::banner);  // refused before the card is touched
    EXPECT_EQ(slurp(path("work/kept.gb")), old_text);
    fs::remove(path("work/kept.gb"));

    std::ofstream(path("work/mine.gb")) << old_text;
    fs::permissions(path("work/mine.gb"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Ran replaced = backup("mine.gb");
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.out, test::banner + test::found_at_port1 + backup_64k);
    EXPECT_TRUE(slurp(path("work/mine.gb")) == slurp(path("work/game.gb")));
    EXPECT_EQ(fs::status(path("work/mine.gb")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::permissions(path("work"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::ofstream(path("work/mine.gb")) << old_text;
    const Ran in_place = backup("mine.gb");
    fs::permissions(path("work"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(in_place.code, 255) << in_place.err;
    EXPECT_EQ(in_place.out, test::banner);
    EXPECT_EQ(in_place.err.rfind("kfl14: cannot create mine.gb: no temporary file can be made", 0), 0u)
        << in_place.err;
    EXPECT_EQ(slurp(path("work/mine.gb")), old_text);
    for (const fs::directory_entry& e : fs::directory_iterator(path("work")))
        EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();
}

}  // namespace
