// The progress line's text: the part done in KB of the whole the command
// moves (its passes counted apart), the rate and the time left.
#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    uint64_t done, total, whole;
    double seconds;
    const char* text;
};

constexpr uint64_t k = 1024;

const Case cases[] = {
    // A backup of 1 MB reads every bank twice: half the work is half the whole.
    {"backup_half_way", 1024 * k, 2048 * k, 1024 * k, 4.0, "-b 50%: 512 of 1024 KB, 128 KB/s, 4 s left"},
    // A write's three passes: a third of the work is a third of the image.
    {"write_a_third", 1024 * k, 3072 * k, 1024 * k, 10.0, "-l 33%: 341 of 1024 KB, 34 KB/s, 20 s left"},
    {"nothing_done_yet", 0, 2048 * k, 1024 * k, 0.5, "-b 0%: 0 of 1024 KB"},
    // More than planned (a size that grew) stops at the whole.
    {"beyond_the_plan", 3000 * k, 2048 * k, 1024 * k, 1.0, "-b 100%: 1024 of 1024 KB, 1500 KB/s, 0 s left"},
    // A size not known yet: what is done and the rate.
    {"size_unknown", 96 * k, 0, 0, 2.0, "-b 96 KB, 48 KB/s"},
};

class ProgressText : public testing::TestWithParam<Case> {};

TEST_P(ProgressText, SaysThePartDoneTheRateAndTheTimeLeft)
{
    const Case& c = GetParam();
    const char* option = std::string(c.name).rfind("write", 0) == 0 ? "-l" : "-b";
    EXPECT_EQ(progress_text(option, c.done, c.total, c.whole, c.seconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressText, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// An erase, whose progress the chip does not report: the time since its
// start, and the expected time only when one is known; never a percentage.
TEST(WaitingText, SaysTheTimeSoFarAndTheExpectedTimeWhereOneIsKnown)
{
    EXPECT_EQ(waiting_text("-e", 12.7, 0), "-e erasing: 12 s");
    EXPECT_EQ(waiting_text("-e", 0.39, 0), "-e erasing: 0.3 s");
    EXPECT_EQ(waiting_text("-e", 9.99, 0), "-e erasing: 9.9 s");
    EXPECT_EQ(waiting_text("-e", 12.7, 40.4), "-e erasing: 12 s of about 40 s");
    EXPECT_EQ(waiting_text("-e", 0.2, 0.4), "-e erasing: 0.2 s of about 1 s");
}

}  // namespace
