// The backend registry: what io_in, io_out and the printer-port table reach.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/poll.h"
#include "tests/platform/loud_backend.h"

namespace {

TEST(Platform, WithoutABackendTheTableIsEmptyAndPortsFloat)
{
    platform_use(nullptr);
    EXPECT_EQ(printer_port_word(0), 0);
    EXPECT_EQ(printer_port_word(1), 0);
    EXPECT_EQ(io_in(0x379), 0xFF);
    io_out(0x378, 0x55);
}

TEST(Platform, ABackendInUseIsReachedButNotClosedByPlatformClose)
{
    test::LoudBackend backend(false);
    platform_use(&backend);
    EXPECT_EQ(printer_port_word(0), 0x378);
    EXPECT_EQ(io_in(0x37C), 0x7C);
    platform_close();
    EXPECT_EQ(backend.closes, 0) << "the caller owns it";
    EXPECT_EQ(io_in(0x37C), 0xFF);
}

TEST(Platform, CloseFreesTheBackendOnceAndEmptiesTheTable)
{
    auto backend = std::make_unique<test::LoudBackend>();
    test::LoudBackend* seen = backend.get();
    platform_adopt(std::move(backend));
    EXPECT_EQ(printer_port_word(0), 0x378);
    EXPECT_EQ(seen->closes, 0);
    testing::internal::CaptureStderr();
    platform_close();
    platform_close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "closed");
    EXPECT_EQ(printer_port_word(0), 0);
    EXPECT_EQ(io_in(0x379), 0xFF);
}

TEST(Platform, AdoptingAnotherBackendClosesTheOneBefore)
{
    testing::internal::CaptureStderr();
    platform_adopt(std::make_unique<test::LoudBackend>());
    platform_adopt(std::make_unique<test::LoudBackend>(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "closed");
    platform_close();
}

// Counts the accesses that reach it, blocks access by access.
class CountingBackend final : public Backend {
public:
    uint8_t in(uint16_t) override { return static_cast<uint8_t>(++accesses); }
    void out(uint16_t, uint8_t) override { ++accesses; }
    uint16_t port_word(unsigned) override { return 0x378; }
    unsigned accesses = 0;
};

CountingBackend* counted = nullptr;
// What the backend had seen at each poll.
std::vector<unsigned> seen_at_poll;

void record_poll() { seen_at_poll.push_back(counted->accesses); }

// A stop acted on at a poll comes before the access: the poll is made
// before the backend sees anything of it, once per call, a block included.
TEST(Platform, EveryAccessPollsBeforeTheBackendSeesIt)
{
    CountingBackend backend;
    counted = &backend;
    seen_at_poll.clear();
    platform_use(&backend);
    platform_on_poll(record_poll);
    uint8_t block[3] = {};
    (void)io_in(0x379);
    io_out(0x378, 0x55);
    io_in_block(0x37C, block, 3);
    io_out_block(0x37C, block, 3);
    (void)printer_port_word(0);
    (void)epp_timed_out(0x378);
    platform_poll();
    platform_on_poll(nullptr);
    platform_poll();
    io_out(0x378, 0x00);
    platform_use(nullptr);
    EXPECT_EQ(seen_at_poll, (std::vector<unsigned>{0, 1, 2, 5, 8}))
        << "the table and the time-out check are no port accesses; no poll once none is given";
}

// The platform's own stop request waits for the run's poll to act on it;
// a second request does not change the status of the first. In a child
// process: the request stays for the rest of the run.
TEST(Platform, TheFirstStopRequestKeepsItsStatus)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    auto run = [] {
        const int before = platform_stop_status();
        platform_stop(3);
        platform_stop(7);
        std::_Exit(before * 10 + platform_stop_status());
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(3), "");
}

}  // namespace
