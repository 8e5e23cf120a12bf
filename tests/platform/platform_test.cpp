// The backend registry: what io_in, io_out and the printer-port table reach.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/backend.h"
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

}  // namespace
