// The page bursts as block transfers: the same logical accesses, trace and
// data on every way to the port (the bench's direct path, the ppdev code
// over the kernel's model, raw I/O over the processor's), each block one
// read() or write() through ppdev and one string instruction by raw I/O;
// and a block that the port loses is the lost-card error, never data.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/state.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/tracing_backend.h"
#include "process/signals.h"
#include "sim/bench/bench.h"
#include "sim_backend/sim_backend.h"
#include "tests/platform/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint16_t base = 0x378;

std::vector<uint8_t> pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 13 + seed + (n >> 8));
    return bytes;
}

// A bench in a directory of its own, opened the way KFL14_SIM and KFL14_IO
// open it, with every access traced into memory.
class Bench {
public:
    Bench(const sim::Config& config, const std::string& io)
    {
        std::string error;
        EXPECT_TRUE(sim::create_bench(dir_ / "bench", config, pattern(config.rom_size, 1), error)) << error;
        std::unique_ptr<Backend> backend = open_sim_backend(dir_ / "bench", io, dir_ / "counters", error);
        EXPECT_NE(backend, nullptr) << error;
        trace_fd_ = ::memfd_create("trace", 0);
        tracing_ = std::make_unique<TracingBackend>(std::move(backend), ::dup(trace_fd_));
        platform_use(tracing_.get());
        reset_state();
        select_port(base);
        port_type = 0;
        card_watched = 1;
    }
    ~Bench()
    {
        platform_use(nullptr);
        tracing_.reset();
        ::close(trace_fd_);
    }

    // Closes the run and gives its trace and counters.
    std::string finish()
    {
        tracing_->close();
        std::string text;
        char chunk[65536];
        ::lseek(trace_fd_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(trace_fd_, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        return text;
    }
    std::string counters() const
    {
        std::string text;
        if (FILE* f = std::fopen((dir_ / "counters").c_str(), "r")) {
            char line[128];
            while (std::fgets(line, sizeof line, f)) text += line;
            std::fclose(f);
        }
        return text;
    }

private:
    test::TempDir dir_;
    int trace_fd_ = -1;
    std::unique_ptr<TracingBackend> tracing_;
};

sim::Config config_for(sim::PortChip chip)
{
    sim::Config c;
    c.ports[0].chip = chip;
    return c;
}

// The link's page bursts over SRAM and ROM: a page written, read back,
// compared, and a ROM page read.
struct Moved {
    std::vector<uint8_t> sram_page;
    std::vector<uint8_t> rom_page;
    uint8_t compare_equal = 0xAA;
    uint8_t compare_different = 0xAA;
    uint16_t difference_at = 0;
    uint8_t byte_read = 0;
};

Moved move_pages()
{
    Moved m;
    init_port();
    set_adr(0x0000);
    out_byte(0x0A);
    set_sram_bank(1);
    const std::vector<uint8_t> page = pattern(256, 7);
    idx = 0;
    std::copy(page.begin(), page.end(), mix.buffer);
    burst_write(0xA1, 0x00, 256, mode_increment);
    idx = 0x100;
    burst_read(0xA1, 0x00, 256, true, burst_store);
    m.sram_page.assign(mix.buffer + 0x100, mix.buffer + 0x200);
    idx = 0;
    m.compare_equal = burst_read(0xA1, 0x00, 256, true, burst_compare);
    mix.buffer[77] ^= 0x40;
    m.compare_different = burst_read(0xA1, 0x00, 256, true, burst_compare);
    m.difference_at = i;
    m.byte_read = temp;
    set_rom_bank(3);
    idx = 0x200;
    burst_read(0x41, 0x00, 256, false, burst_store);
    m.rom_page.assign(mix.buffer + 0x200, mix.buffer + 0x300);
    end_port();
    return m;
}

struct Way {
    const char* io;
    sim::PortChip chip;
    const char* name;
};

const Way ways[] = {
    {"", sim::PortChip::ecp_epp, "direct"},
    {"ppdev", sim::PortChip::epp, "ppdev_epp"},
    {"ppdev", sim::PortChip::ecp_epp, "ppdev_ecp_epp"},
    {"raw", sim::PortChip::epp, "raw_epp"},
    {"raw", sim::PortChip::ecp_epp, "raw_ecp_epp"},
};

TEST(BlockTransfer, EveryWayToThePortMakesTheSameAccessesAndMovesTheSameBytes)
{
    std::string direct_trace;
    std::string direct_counts;
    const std::vector<uint8_t> rom = pattern(2 * 1024 * 1024, 1);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Bench bench(config_for(way.chip), way.io);
        Moved m = move_pages();
        std::string trace = bench.finish();

        EXPECT_EQ(m.sram_page, pattern(256, 7));
        EXPECT_EQ(m.rom_page,
                  std::vector<uint8_t>(rom.begin() + 3 * 0x4000 + 0x100, rom.begin() + 3 * 0x4000 + 0x200));
        EXPECT_EQ(m.compare_equal, 0);
        EXPECT_EQ(m.compare_different, 0xFF);
        EXPECT_EQ(m.difference_at, 77);
        EXPECT_EQ(m.byte_read, pattern(256, 7)[77]);

        // The logical accesses, as the bench counts them and the trace
        // records them, do not depend on the way.
        std::string counts = bench.counters();
        std::string logical = counts.substr(0, counts.find("syscalls"));
        if (direct_trace.empty()) {
            direct_trace = trace;
            direct_counts = logical;
            EXPECT_NE(counts.find("syscalls 0\n"), std::string::npos) << counts;
        } else {
            EXPECT_TRUE(trace == direct_trace) << "the trace differs from the direct path's";
            EXPECT_EQ(logical, direct_counts);
        }
    }
}

// The ppdev channel over a stand-in kernel: what each block becomes.
class PpdevBlocks : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        PpdevFailure failure;
        port = open_ppdev_port(sys, "/dev/parport0", error, failure);
        ASSERT_NE(port, nullptr) << error;
        sys.log.clear();
    }
    test::FakePpdevSys sys;
    std::unique_ptr<PortChannel> port;
};

// A data block whose length is a multiple of 4 would be insl/outsl in the
// kernel: it goes as two calls of odd lengths.
TEST_F(PpdevBlocks, ABlockIsOneFastReadOrWriteOfAnOddLengthAndTheFlagsAreSetOnce)
{
    uint8_t page[256] = {};
    port->out_block(4, page, 256);
    port->out_block(4, page, 255);
    port->out_block(4, page, 128);
    port->out_block(3, page, 4);
    std::vector<size_t> lengths;
    unsigned setflags = 0;
    for (const std::string& line : sys.log) {
        if (line.rfind("write", 0) == 0)
            lengths.push_back(static_cast<size_t>(std::count(line.begin(), line.end(), ' ')) - 1);
        if (line.find("PPSETFLAGS") != std::string::npos) ++setflags;
    }
    EXPECT_EQ(lengths, (std::vector<size_t>{253, 3, 255, 125, 3, 4}))
        << "address blocks go by insb whatever their length";
    EXPECT_EQ(setflags, 1u) << "the fast flags are set once and kept";
    EXPECT_FALSE(port->timed_out());
}

TEST_F(PpdevBlocks, AShortCountOrAnErrorLosesTheWholeBlock)
{
    uint8_t page[256] = {};
    // The stand-in kernel moves one byte of any read(): a short count.
    sys.epp_bytes.assign(256, 0x5A);
    port->in_block(4, page, 256);
    EXPECT_TRUE(port->timed_out()) << "a short read is a lost block";

    port->out(1, 0x01);
    EXPECT_FALSE(port->timed_out());
    sys.written = -EIO;
    port->out_block(4, page, 256);
    EXPECT_TRUE(port->timed_out()) << "-EIO is a lost block";

    port->out(1, 0x01);
    sys.written = 255;
    port->out_block(4, page, 256);
    EXPECT_TRUE(port->timed_out()) << "a short write is a lost block";
    unsigned setflags = 0;
    for (const std::string& line : sys.log)
        if (line.find("PPSETFLAGS") != std::string::npos) ++setflags;
    EXPECT_EQ(setflags, 1u) << "the kernel keeps its fast flags after a lost block";
}

void idle_as_end_port() { end_port(); }

// The card dies in the middle of a page burst: the kernel's block comes
// back -EIO (ppdev), the status after the string instruction shows the
// time-out (raw I/O), the port's flag is set (direct). Each ends the run
// as the lost-card error, with no byte of the block taken for data.
class LostBlock : public testing::TestWithParam<Way> {};

TEST_P(LostBlock, ACardThatDiesInsideABlockEndsTheRun)
{
    const char* line =
        "^kfl14: the card stopped answering on port 0x378 \\(EPP time-out\\): check the cable and the card's "
        "power, then run the command again\n$";
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write ? "burst_write" : "burst_read");
        // The child ends inside the burst and never removes its benches:
        // it makes them under a directory that this process removes.
        test::TempDir scratch;
        auto dying = [&] {
            ::setenv("TEST_TMPDIR", scratch.path().c_str(), 1);
            sim::Config c = config_for(GetParam().chip);
            // Count the accesses up to the burst's data on a first bench,
            // then let the card die inside the block on a second.
            int64_t before = 0;
            {
                Bench counting(config_for(GetParam().chip), GetParam().io);
                init_port();
                set_adr(0x0000);
                out_byte(0x0A);
                set_sram_bank(0);
                set_ai_data(reg_adr_high, 0xA0);
                set_ai_data(reg_adr_low, 0x00);
                set_ai_data(reg_mode, mode_increment);
                set_ai(reg_data);
                set_read_direction();
                (void)counting.finish();
                std::string counts = counting.counters();
                before = std::strtoll(counts.c_str() + counts.find("reads ") + 6, nullptr, 10) +
                         std::strtoll(counts.c_str() + counts.find("writes ") + 7, nullptr, 10);
            }
            c.faults.card_dies_after = before + 100;
            Bench bench(c, GetParam().io);
            process_on_signal(idle_as_end_port);
            init_port();
            set_adr(0x0000);
            out_byte(0x0A);
            set_sram_bank(0);
            idx = 0;
            if (write)
                burst_write(0xA0, 0x00, 256, mode_increment);
            else
                burst_read(0xA0, 0x00, 256, true, burst_store);
            std::printf("ok\n");
            std::exit(0);
        };
        EXPECT_EXIT(dying(), testing::ExitedWithCode(1), line);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LostBlock, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<Way>& p) { return std::string(p.param.name); });

}  // namespace
