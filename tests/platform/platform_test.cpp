#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/platform/temp_dir.h"

namespace {

// A backend that tells on standard error (with write(2), as a signal
// handler may) what is done to it.
class LoudBackend final : public Backend {
public:
    explicit LoudBackend(bool loud = true) : loud_(loud) {}
    uint8_t in(uint16_t address) override { return static_cast<uint8_t>(address); }
    void out(uint16_t address, uint8_t value) override
    {
        if (address == 0x37A && value == 0x04) say("idle;");
    }
    uint16_t port_word(unsigned n) override { return n == 0 ? 0x378 : 0; }
    void close() override
    {
        ++closes;
        say("closed");
    }
    int closes = 0;

private:
    void say(const char* text) const
    {
        if (loud_) (void)!::write(2, text, std::char_traits<char>::length(text));
    }
    bool loud_;
};

// Ends the link as end_port does: its last access leaves control at 0x04.
void idle() { io_out(0x37A, 0x04); }

TEST(Trace, RecordsEveryAccessInOrderAndAppends)
{
    test::TempDir dir;
    std::string file = dir / "trace.txt";
    ASSERT_TRUE(platform_trace_to(file.c_str()));
    platform_adopt(std::make_unique<LoudBackend>(false));
    io_out(0x37A, 0x01);
    EXPECT_EQ(io_in(0x379), 0x79);
    io_out(0xFFFF, 0xFF);
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), "out 0x037a 0x01\nin 0x0379 0x79\nout 0xffff 0xff\n");

    ASSERT_TRUE(platform_trace_to(file.c_str()));
    io_out(0x0000, 0x00);
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), "out 0x037a 0x01\nin 0x0379 0x79\nout 0xffff 0xff\nout 0x0000 0x00\n");
}

TEST(Trace, KeepsEveryLineOfALongRun)
{
    test::TempDir dir;
    ASSERT_TRUE(platform_trace_to((dir / "trace.txt").c_str()));
    std::string expected;
    char line[32];
    for (unsigned n = 0; n < 10000; ++n) {
        io_out(static_cast<uint16_t>(n), static_cast<uint8_t>(n));
        std::snprintf(line, sizeof line, "out 0x%04x 0x%02x\n", n, n & 0xFF);
        expected += line;
    }
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), expected);
}

TEST(Platform, CloseFreesTheBackendOnceAndEmptiesTheTable)
{
    auto backend = std::make_unique<LoudBackend>();
    LoudBackend* seen = backend.get();
    platform_adopt(std::move(backend));
    EXPECT_EQ(printer_port_word(0), 0x378);
    testing::internal::CaptureStderr();
    EXPECT_EQ(seen->closes, 0);
    platform_close();
    platform_close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "closed");
    EXPECT_EQ(printer_port_word(0), 0);
    EXPECT_EQ(io_in(0x379), 0xFF);
}

// The environment of one platform_open, restored afterwards.
class Environment : public testing::Test {
protected:
    static constexpr const char* names[] = {"KFL14_SIM", "KFL14_IO", "KFL14_PORTS", "KFL14_PACE_NS", "KFL14_TRACE"};
    std::map<std::string, std::string> saved;

    void SetUp() override
    {
        for (const char* name : names) {
            if (const char* value = std::getenv(name)) saved[name] = value;
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        platform_close();
        for (const char* name : names) ::unsetenv(name);
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Runs platform_open and returns what it printed on standard error.
    std::string open_fails()
    {
        testing::internal::CaptureStderr();
        int rc = platform_open();
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(rc, 0);
        return printed;
    }
};

// Every setting is checked before any device is touched, so these never
// reach a real port.
TEST_F(Environment, ABadSettingIsOneLineOnStandardError)
{
    struct Case {
        const char* name;
        const char* value;
        std::string message;
    };
    const Case cases[] = {
        {"KFL14_IO", "serial",
         "kfl14: KFL14_IO=serial is not known: use KFL14_IO=ppdev or KFL14_IO=raw, or unset it to let kfl14 "
         "choose\n"},
        {"KFL14_PORTS", "lpt1",
         "kfl14: KFL14_PORTS=lpt1: \"lpt1\" is not a hexadecimal address: give one or two hexadecimal base "
         "addresses, for example KFL14_PORTS=0x378 or KFL14_PORTS=0x378,0x278, and after a colon the ECP high "
         "base of a port with one (0x378:0x778)\n"},
        {"KFL14_PACE_NS", "fast",
         "kfl14: KFL14_PACE_NS=fast is not a number of nanoseconds up to 1000000000: give the least time between "
         "two port accesses, for example KFL14_PACE_NS=2000, or unset it\n"},
        {"KFL14_PACE_NS", "-5",
         "kfl14: KFL14_PACE_NS=-5 is not a number of nanoseconds up to 1000000000: give the least time between "
         "two port accesses, for example KFL14_PACE_NS=2000, or unset it\n"},
        {"KFL14_PACE_NS", "1000000001",
         "kfl14: KFL14_PACE_NS=1000000001 is not a number of nanoseconds up to 1000000000: give the least time "
         "between two port accesses, for example KFL14_PACE_NS=2000, or unset it\n"},
        {"KFL14_TRACE", "/nonexistent-kfl14-dir/trace.txt",
         "kfl14: cannot create the trace file /nonexistent-kfl14-dir/trace.txt named by KFL14_TRACE: check that its "
         "folder exists and is writable, or unset KFL14_TRACE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        ::setenv(c.name, c.value, 1);
        EXPECT_EQ(open_fails(), c.message);
        ::unsetenv(c.name);
    }
}

TEST_F(Environment, ABadSettingLeavesNoTraceOpen)
{
    test::TempDir dir;
    std::string file = dir / "trace.txt";
    ::setenv("KFL14_TRACE", file.c_str(), 1);
    ::setenv("KFL14_IO", "serial", 1);
    open_fails();
    platform_use(nullptr);
    io_out(0x378, 0x00);
    EXPECT_EQ(dir.read("trace.txt"), "");
}

class Signals : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

void stopped_by(int sig, void (*idle_fn)())
{
    platform_adopt(std::make_unique<LoudBackend>());
    platform_on_signal(idle_fn);
    std::raise(sig);
}

TEST_F(Signals, PutTheCardToIdleReleaseThePortAndExitWith128PlusTheSignal)
{
    EXPECT_EXIT(stopped_by(SIGINT, idle), testing::ExitedWithCode(128 + SIGINT), "^idle;closed$");
    EXPECT_EXIT(stopped_by(SIGTERM, idle), testing::ExitedWithCode(128 + SIGTERM), "^idle;closed$");
    EXPECT_EXIT(stopped_by(SIGHUP, idle), testing::ExitedWithCode(128 + SIGHUP), "^idle;closed$");
    EXPECT_EXIT(stopped_by(SIGTERM, nullptr), testing::ExitedWithCode(128 + SIGTERM), "^closed$");
}

TEST_F(Signals, FlushTheTraceWithTheIdleAccessesInIt)
{
    test::TempDir dir;
    std::string file = dir / "trace.txt";
    auto run = [&] {
        platform_trace_to(file.c_str());
        platform_adopt(std::make_unique<LoudBackend>());
        platform_on_signal(idle);
        io_out(0x378, 0x55);
        std::raise(SIGTERM);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGTERM), "idle;closed");
    EXPECT_EQ(dir.read("trace.txt"), "out 0x0378 0x55\nout 0x037a 0x04\n");
}

TEST_F(Signals, KeepTheMessagesOfTheRunWhenOutputGoesToAFile)
{
    test::TempDir dir;
    std::string file = dir / "stdout.txt";
    auto run = [&] {
        if (!std::freopen(file.c_str(), "w", stdout)) std::_Exit(1);
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
        std::printf("Tolvar card found at port1(EPP)\nwvwv");
        platform_on_signal(idle);
        std::raise(SIGINT);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EQ(dir.read("stdout.txt"), "Tolvar card found at port1(EPP)\nwvwv");
}

}  // namespace
