// The trace: every access in the order made, appended to the file.
#include "platform/tracing_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/platform/loud_backend.h"
#include "tests/support/temp_dir.h"

namespace {

// Installs a traced LoudBackend; false when the trace file cannot be opened.
bool traced(const std::string& path)
{
    // open_trace_file() reports failure with a negative descriptor, checked here before a backend
    // is adopted, so a failed open leaves the platform as it was.
    const int fd = open_trace_file(path.c_str());
    if (fd < 0) return false;
    platform_adopt(std::make_unique<TracingBackend>(std::make_unique<test::LoudBackend>(false), fd));
    return true;
}

TEST(Trace, RecordsEveryAccessInOrderAndAppends)
{
    test::TempDir dir;
    const std::string file = dir / "trace.txt";
    ASSERT_TRUE(traced(file));
    io_out(0x37A, 0x01);
    // The value 0x79 has to appear twice: as the caller's result and in the trace line of the
    // read.
    EXPECT_EQ(io_in(0x379), 0x79) << "the value read passes through";
    io_out(0xFFFF, 0xFF);
    // Asking for a port word is not an access: the expected trace goes straight from the third
    // access to the end.
    EXPECT_EQ(printer_port_word(0), 0x378);
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), "out 0x037a 0x01\nin 0x0379 0x79\nout 0xffff 0xff\n");

    // The same path is opened again, so the three lines of the first run must still stand before
    // the new one.
    ASSERT_TRUE(traced(file));
    io_out(0x0000, 0x00);
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), "out 0x037a 0x01\nin 0x0379 0x79\nout 0xffff 0xff\nout 0x0000 0x00\n");
}

TEST(Trace, KeepsEveryLineOfALongRun)
{
    test::TempDir dir;
    ASSERT_TRUE(traced(dir / "trace.txt"));
    std::string expected;
    char line[32];
    // The address needs four digits and the value wraps at a byte: n = 300 gives "out 0x012c
    // 0x2c". Each line is 16 bytes, 160000 in all.
    for (unsigned n = 0; n < 10000; ++n) {
        io_out(static_cast<uint16_t>(n), static_cast<uint8_t>(n));
        std::snprintf(line, sizeof line, "out 0x%04x 0x%02x\n", n, n & 0xFF);
        expected += line;
    }
    platform_close();
    EXPECT_EQ(dir.read("trace.txt"), expected);
}

TEST(Trace, CloseClosesTheBackendUnderneathOnce)
{
    test::TempDir dir;
    const int fd = open_trace_file((dir / "trace.txt").c_str());
    ASSERT_GE(fd, 0);
    auto inner = std::make_unique<test::LoudBackend>(false);
    // The raw pointer is taken before the move, and stays usable only because the tracing backend
    // keeps the inner one alive past its close().
    test::LoudBackend* seen = inner.get();
    TracingBackend tracing(std::move(inner), fd);
    tracing.out(0x378, 0x12);
    tracing.close();
    EXPECT_EQ(seen->closes, 1);
    EXPECT_EQ(dir.read("trace.txt"), "out 0x0378 0x12\n");
    tracing.out(0x378, 0x34);
    tracing.close();
    EXPECT_EQ(seen->closes, 1);
    EXPECT_EQ(dir.read("trace.txt"), "out 0x0378 0x12\n") << "a closed trace takes no more lines";
}

TEST(Trace, AFileInAFolderThatIsNotThereCannotBeOpened)
{
    EXPECT_LT(open_trace_file("/nonexistent-kfl14-dir/trace.txt"), 0);
}

}  // namespace
