// A backup and its report are one pair: stopped at any moment, a run of
// kfl14 -b bk.gb --dat b1.dat --report r.txt leaves either the older
// backup with the older report, or the new backup with its whole report.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string old_backup = "an older backup";
const std::string old_report = "an older report\n";

class DumpPair : public test::BenchRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-pair", "work"));
        test::write_text(
            path("work/b1.dat"),
            "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"T\"><rom name=\"t.gb\" size=\"65536\" "
            "crc=\"bb0ba151\"/></game>\n</datafile>\n");
    }
    void old_pair()
    {
        test::write_text(path("work/bk.gb"), old_backup);
        test::write_text(path("work/r.txt"), old_report);
    }
    test::Result stopped_after(Clock::duration delay, int sig)
    {
        const std::string capture = path("capture" + std::to_string(runs_++));
        fs::create_directories(capture);
        Clock::time_point start{};
        bool started = false;
        const auto ready = [&] {
            if (!started) {
                start = Clock::now();
                started = true;
            }
            // The poll comes every few milliseconds: the wait for the moment
            // itself is spent here.
            while (Clock::now() - start < delay) std::this_thread::yield();
            return true;
        };
        return test::run_program_and_signal(bin_ + "/kfl14", args, path("work"),
                                            {"KFL14_SIM=" + path("bench")}, capture, ready, sig);
    }
    const std::vector<std::string> args = {"-b", "bk.gb", "--dat", "b1.dat", "--report", "r.txt"};
};

TEST_F(DumpPair, AStopLeavesTheOldPairOrTheNewOneWhole)
{
    old_pair();
    const auto begun = Clock::now();
    const test::Result whole = kfl14(args);
    const auto took = Clock::now() - begun;
    ASSERT_EQ(whole.code, 0) << whole.err;
    const std::string image = test::slurp(path("work/game.gb"));
    ASSERT_EQ(test::slurp(path("work/bk.gb")), image);
    const std::string report = test::slurp(path("work/r.txt"));
    ASSERT_NE(report.find("\ncrc32: bb0ba151\n"), std::string::npos) << report;

    std::mt19937 random(31);
    std::uniform_real_distribution<double> share(0.0, 1.3);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    unsigned olds = 0, news = 0;
    for (int n = 0; n < 200; n++) {
        old_pair();
        const auto delay = std::chrono::duration_cast<Clock::duration>(took * share(random));
        const int sig = signals[n % 4];
        const test::Result r = stopped_after(delay, sig);
        SCOPED_TRACE("run " + std::to_string(n) + ", exit " + std::to_string(r.code));
        const std::string back = test::slurp(path("work/bk.gb"));
        const std::string rep = test::slurp(path("work/r.txt"));
        if (back == old_backup) {
            EXPECT_EQ(rep, old_report) << "the older backup beside a new report";
            olds++;
        } else {
            EXPECT_EQ(back, image);
            // The new report, whole: all but its date and duration as the
            // whole run's.
            EXPECT_NE(rep.find("\ncrc32: bb0ba151\n"), std::string::npos) << "the new backup beside: " << rep;
            EXPECT_EQ(rep.size() > 0 && rep.back() == '\n' && rep.find("\nduration: ") != std::string::npos,
                      true)
                << rep;
            news++;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(path("work")))
            EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();
        if (HasFailure()) break;
    }
    // The stops fell on both sides of the moment the pair takes its names.
    EXPECT_GT(olds, 0u);
    EXPECT_GT(news, 0u);
}

}  // namespace
