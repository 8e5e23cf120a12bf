// Stop signals: the handler records, the run acts at its next port access,
// delay poll or file operation. Each case runs in a child process (a death
// test) and tells its steps on standard error.
#include "process/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "flash/delay.h"
#include "platform/platform.h"
#include "platform/poll.h"
#include "platform/tracing_backend.h"
#include "process/files.h"
#include "tests/platform/loud_backend.h"
#include "tests/support/temp_dir.h"

namespace {

using test::say;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// end_port as far as the backend can tell: its last access.
void idle() { io_out(0x37A, 0x04); }

// A run with the card found, the signal raised and told.
void running_when(int sig)
{
    set_up_signals();
    platform_adopt(std::make_unique<test::LoudBackend>());
    process_on_signal(idle);
    std::raise(sig);
    say("raised;");
}

// The line a stop by sig ends the run's standard error with, as a pattern.
std::string stopped_by(int sig)
{
    return std::string("kfl14: stopped by SIG") + sigabbrev_np(sig) + " \\(exit status " +
           std::to_string(128 + sig) + "\\): [^\n]*\n$";
}

class Signals : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(Signals, EveryStopSignalIsActedOnAtTheNextPortAccess)
{
    for (int sig : stop_signals) {
        SCOPED_TRACE(sig);
        auto run = [sig] {
            running_when(sig);
            io_out(0x378, 0x00);
            say("went on");
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(128 + sig), "^raised;idle;closed" + stopped_by(sig));
    }
}

TEST_F(Signals, AReadIsAPortAccessToo)
{
    auto run = [] {
        running_when(SIGTERM);
        (void)io_in(0x379);
        say("went on");
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM), "^raised;idle;closed" + stopped_by(SIGTERM));
}

// The fixed delays make no port access; their spin polls.
TEST_F(Signals, ADelayPolls)
{
    auto run = [] {
        running_when(SIGALRM);
        delay_20ms();
        say("went on");
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGALRM), "^raised;idle;closed" + stopped_by(SIGALRM));
}

TEST_F(Signals, AFileOperationIsActedOnWhenItReturns)
{
    auto run = [] {
        running_when(SIGUSR1);
        uint64_t size = 0;
        if (!file_stat("/", size)) say("stat done;");
        say("went on");
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGUSR1), "^raised;idle;closed" + stopped_by(SIGUSR1));
}

TEST_F(Signals, BeforeThePortScanThereIsNoIdleToRun)
{
    auto run = [] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        std::raise(SIGHUP);
        io_out(0x378, 0x00);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGHUP), "^closed" + stopped_by(SIGHUP));
}

// A signal during the stop, from idle or from closing, changes nothing: the
// first one gives the exit code, and each step runs once.
TEST_F(Signals, ASecondSignalDuringTheStopDoesNothingNew)
{
    auto run = [] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        process_on_signal([] {
            std::raise(SIGTERM);
            idle();
            std::raise(SIGQUIT);
        });
        std::raise(SIGINT);
        io_out(0x378, 0x00);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGINT), "^idle;closed" + stopped_by(SIGINT));
}

// Two signals before the run acts on either: the first gives the exit
// code.
TEST_F(Signals, TheFirstOfTwoSignalsGivesTheExitCode)
{
    auto run = [] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        process_on_signal(idle);
        std::raise(SIGTERM);
        std::raise(SIGINT);
        io_out(0x378, 0x00);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM), "^idle;closed" + stopped_by(SIGTERM));
}

TEST_F(Signals, TheTraceKeepsTheIdleAccessesAndNothingAfter)
{
    test::TempDir dir;
    const std::string file = dir / "trace.txt";
    auto run = [&] {
        set_up_signals();
        platform_adopt(std::make_unique<TracingBackend>(std::make_unique<test::LoudBackend>(),
                                                        open_trace_file(file.c_str())));
        process_on_signal(idle);
        io_out(0x378, 0x55);
        std::raise(SIGTERM);
        io_out(0x378, 0x66);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM), "^idle;closed" + stopped_by(SIGTERM));
    EXPECT_EQ(dir.read("trace.txt"), "out 0x0378 0x55\nout 0x037a 0x04\n");
}

TEST_F(Signals, KeepTheMessagesOfTheRunWhenOutputGoesToAFile)
{
    test::TempDir dir;
    const std::string file = dir / "stdout.txt";
    auto run = [&] {
        if (!std::freopen(file.c_str(), "w", stdout)) std::_Exit(1);
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
        running_when(SIGINT);
        std::printf("Tolvar card found at port1(EPP)\nwvwv");
        io_out(0x378, 0x00);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGINT), "^raised;idle;closed" + stopped_by(SIGINT));
    EXPECT_EQ(dir.read("stdout.txt"), "Tolvar card found at port1(EPP)\nwvwv");
}

// The last flush of standard output into a pipe whose reader has gone
// raises SIGPIPE after the machine is closed: the exit still tells it.
TEST_F(Signals, AStopSignalWaitingAtExitEndsTheRunAsMidRun)
{
    auto run = [] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        platform_close();
        std::raise(SIGPIPE);
        say("raised;");
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGPIPE), "^closedraised;" + stopped_by(SIGPIPE));
}

TEST_F(Signals, WithoutASignalNothingHappens)
{
    auto run = [] {
        set_up_signals();
        platform_adopt(std::make_unique<test::LoudBackend>());
        process_on_signal(idle);
        io_out(0x378, 0x00);
        delay_10us();
        platform_poll();
        say("went on;");
        platform_close();
        std::exit(3);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(3), "^went on;closed$");
}

// A signal ignored when the run started (nohup, a background job) stays
// ignored, each on its own: the others still stop the run.
TEST_F(Signals, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (int sig : stop_signals) {
        SCOPED_TRACE(sig);
        const int other = sig == SIGTERM ? SIGINT : SIGTERM;
        auto run = [sig, other] {
            std::signal(sig, SIG_IGN);
            running_when(sig);
            io_out(0x378, 0x00);
            say("went on;");
            std::raise(other);
            io_out(0x378, 0x00);
            say("went on again");
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(128 + other),
                    "^raised;went on;idle;closed" + stopped_by(other));
    }
}

// A write beyond the file-size limit fails with EFBIG instead of ending
// the process.
TEST_F(Signals, FileSizeLimitIsIgnored)
{
    auto run = [] {
        set_up_signals();
        std::raise(SIGXFSZ);
        say("went on");
        std::_Exit(4);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(4), "^went on$");
}

}  // namespace
