// Pacing: no access starts sooner than the pace after the one before.
#include "platform/paced_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes when each access reached it.
class Stopwatch final : public Backend {
public:
    uint8_t in(uint16_t address) override
    {
        times.push_back(Clock::now());
        return static_cast<uint8_t>(address ^ 0xFF);
    }
    void out(uint16_t, uint8_t value) override
    {
        times.push_back(Clock::now());
        last = value;
    }
    uint16_t port_word(unsigned n) override { return n == 1 ? 0x278 : 0; }
    void close() override { ++closes; }

    std::vector<Clock::time_point> times;
    uint8_t last = 0;
    int closes = 0;
};

// An access reaches the port no sooner than the pace after the access
// before it was asked for: a bound that holds however the test is
// scheduled.
TEST(Pacing, SpacesEveryAccessByAtLeastThePace)
{
    constexpr uint64_t pace_ns = 200000;
    auto inner = std::make_unique<Stopwatch>();
    Stopwatch* seen = inner.get();
    PacedBackend paced(std::move(inner), pace_ns);
    std::vector<Clock::time_point> asked;
    for (int n = 0; n < 10; ++n) {
        asked.push_back(Clock::now());
        paced.out(0x378, static_cast<uint8_t>(n));
        asked.push_back(Clock::now());
        EXPECT_EQ(paced.in(0x379), 0x86);
    }
    EXPECT_EQ(seen->last, 9);
    EXPECT_EQ(paced.port_word(1), 0x278);
    ASSERT_EQ(seen->times.size(), asked.size());
    for (size_t n = 1; n < seen->times.size(); ++n)
        EXPECT_GE(seen->times[n] - asked[n - 1], std::chrono::nanoseconds(pace_ns)) << "access " << n;
    paced.close();
    EXPECT_EQ(seen->closes, 1);
}

// A block is no faster on a paced port: each of its accesses waits for the
// pace, as a single access would.
TEST(Pacing, SpacesTheAccessesOfABlock)
{
    constexpr uint64_t pace_ns = 200000;
    auto inner = std::make_unique<Stopwatch>();
    Stopwatch* seen = inner.get();
    PacedBackend paced(std::move(inner), pace_ns);
    uint8_t read[4] = {};
    const uint8_t written[4] = {1, 2, 3, 4};
    const Clock::time_point asked = Clock::now();
    paced.in_block(0x37C, read, sizeof read);
    paced.out_block(0x37C, written, sizeof written);
    for (uint8_t value : read) EXPECT_EQ(value, 0x83);
    EXPECT_EQ(seen->last, 4);
    ASSERT_EQ(seen->times.size(), 8u);
    // The first access may go at once; each later one waits the pace after
    // the one before.
    EXPECT_GE(seen->times.back() - asked, std::chrono::nanoseconds(7 * pace_ns));
}

}  // namespace
