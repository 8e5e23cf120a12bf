// Bench for the SRAM commands: a simulated card set up as main leaves it
// before the dispatch, a per-test directory for save files, and views of
// the card register writes and cartridge bus cycles the shared decoder finds
// in the recorded port accesses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "tests/support/card_decoder.h"
#include "tests/support/sim_fixture.h"

namespace sram_test {

inline constexpr uint16_t base_port = 0x378;
inline constexpr uint8_t spp = 1;
inline constexpr uint8_t epp = 0;
inline constexpr uint32_t kb = 1024;

using test::CardOp;

// Decodes accesses made through the port at base_port in SPP or EPP mode.
inline std::vector<CardOp> decode_card(const std::vector<test::Access>& accesses)
{
    return test::decode_card(accesses, base_port);
}
std::vector<CardOp> cart_writes(const std::vector<CardOp>& ops);
std::vector<CardOp> cart_reads(const std::vector<CardOp>& ops);

sim::Config flash_config(sim::Flash flash, uint32_t sram_size);

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed);
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& data);
bool file_exists(const std::string& path);

class SramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new bench, then the state as main leaves it before the dispatch:
    // state reset, port chosen, init_port, check_eeprom, SetSramBank. The
    // accesses of the set-up are not kept.
    void start(const sim::Config& config, uint8_t type = epp, uint8_t pocket = 0);
    // The same bench as a new run sees it (the card stays powered), set up
    // again the same way.
    void next_run(uint8_t pocket = 0);
    // Command code, file name (empty: none) and bank number as the command
    // line leaves them.
    void command(uint8_t code, const std::string& name, uint8_t bank_num = 0);

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The simulated SRAM. The machine holds a view of this storage, so it is
    // changed in place (set_sram), never replaced.
    const std::vector<uint8_t>& sram() { return bench_->sram(); }
    void set_sram(const std::vector<uint8_t>& data);
    std::vector<test::Access>& accesses() { return bench_->accesses; }
    test::SimBench& bench() { return *bench_; }

private:
    void set_up_run(uint8_t pocket);

    std::unique_ptr<test::SimBench> bench_;
    std::string dir_;
    std::string name_;
    uint8_t type_ = epp;
};

}  // namespace sram_test
