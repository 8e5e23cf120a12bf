// The bench as kfl14's backend: accesses reach the bench's machine as they
// would a machine of their own, and close saves and releases the bench.
#include "platform/sim_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/bench/bench.h"
#include "tests/support/card_protocol.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Access;
using test::in;
using test::out;
using test::read_bytes;
using test::read_text;

// A run's worth of different accesses: latches, status reads, EPP cycles.
// The values of the reads are what the machine gives.
const Access run[] = {
    out(0x37A, 0x04), in(0x379, 0), out(0x378, 0x55), in(0x37A, 0), out(0x37B, 0x02),
    out(0x37C, 0x80), in(0x37C, 0), out(0x37A, 0x00), in(0x379, 0), in(0x378, 0),
};

TEST(SimBackend, ForwardsEveryAccessToTheBenchAndSavesItOnClose)
{
    test::TempDir scratch;
    std::string dir = scratch / "bench";
    sim::Config config;
    config.ports = {{0x378, true, true}, {0x278, true, true}};
    std::string error;
    ASSERT_TRUE(sim::create_bench(dir, config, {}, error)) << error;

    // The same hardware, apart from the bench.
    std::vector<uint8_t> rom = read_bytes(dir + "/rom.bin");
    std::vector<uint8_t> sram = read_bytes(dir + "/sram.bin");
    sim::Machine reference(config, rom, sram);
    ASSERT_TRUE(reference.load_state(read_text(dir + "/state")));

    auto backend = open_sim_backend(dir, "", error);
    ASSERT_TRUE(backend) << error;
    EXPECT_EQ(backend->port_word(0), 0x378);
    EXPECT_EQ(backend->port_word(1), 0x278);
    for (const Access& a : run) {
        if (a.write) {
            backend->out(a.address, a.value);
            reference.out(a.address, a.value);
        } else {
            EXPECT_EQ(backend->in(a.address), reference.in(a.address)) << "in 0x" << std::hex << a.address;
        }
    }
    std::string other_error;
    EXPECT_FALSE(open_sim_backend(dir, "", other_error)) << "the bench is in use until close";
    EXPECT_NE(other_error.find("in use"), std::string::npos) << other_error;

    backend->close();
    EXPECT_EQ(read_text(dir + "/state"), reference.save_state());
    auto again = open_sim_backend(dir, "", error);
    EXPECT_TRUE(again) << "close releases the bench: " << error;
}

// The counters file receives the accesses of the run that closes, counted
// from its own open: a bench's earlier runs do not count.
TEST(SimBackend, WritesTheRunsAccessCountsToTheCountersFile)
{
    test::TempDir scratch;
    std::string dir = scratch / "bench";
    std::string counters = scratch / "counters";
    sim::Config config;
    std::string error;
    ASSERT_TRUE(sim::create_bench(dir, config, {}, error)) << error;

    uint64_t reads = 0;
    uint64_t writes = 0;
    for (const Access& a : run) (a.write ? writes : reads) += 1;
    for (int n = 1; n <= 2; ++n) {
        auto backend = open_sim_backend(dir, counters, error);
        ASSERT_TRUE(backend) << error;
        for (const Access& a : run) {
            if (a.write)
                backend->out(a.address, a.value);
            else
                backend->in(a.address);
        }
        backend->close();
        EXPECT_EQ(read_text(counters), "reads " + std::to_string(reads) + "\nwrites " +
                                           std::to_string(writes) + "\nsyscalls 0\nport_cycles " +
                                           std::to_string(reads + writes) + "\n")
            << "run " << n;
    }

    std::filesystem::remove(counters);
    auto quiet = open_sim_backend(dir, "", error);
    ASSERT_TRUE(quiet) << error;
    quiet->in(0x379);
    quiet->close();
    EXPECT_FALSE(std::filesystem::exists(counters)) << "without a counters file no counts are written";
}

TEST(SimBackend, ABrokenBenchGivesTheBenchMessage)
{
    test::TempDir scratch;
    std::string error;
    EXPECT_FALSE(open_sim_backend(scratch / "absent", "", error));
    EXPECT_NE(error.find("does not exist: make one with `kfl14-sim new"), std::string::npos) << error;
}

}  // namespace
