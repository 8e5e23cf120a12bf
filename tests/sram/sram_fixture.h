// Bench for the SRAM commands: a simulated card set up as the start-up
// leaves it before the dispatch, a per-test directory for save files, and
// views of the card register writes and cartridge bus cycles the shared
// decoder finds in the recorded port accesses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/card_protocol.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"

namespace sram_test {

inline constexpr uint16_t base_port = 0x378;

using test::CardOp;
using test::epp;
using test::file_exists;
using test::kb;
using test::random_bytes;
using test::read_bytes;
using test::spp;
using test::write_bytes;

// Decodes accesses made through the port at base_port in SPP or EPP mode.
inline std::vector<CardOp> decode_card(const std::vector<test::Access>& accesses)
{
    return test::decode_card(accesses, base_port);
}
std::vector<CardOp> cart_writes(const std::vector<CardOp>& ops);
std::vector<CardOp> cart_reads(const std::vector<CardOp>& ops);

// The bytes of one SRAM bank.
inline constexpr uint32_t bank_bytes = 8192;

// True when the first banks of sram_data hold the self-test's pattern:
// word k of bank b is b + k, low byte first.
bool holds_pattern(const std::vector<uint8_t>& sram_data, unsigned banks);

using test::capture;

// A flash cartridge with an SRAM of sram_size; with Flash::none, a cartridge
// without a chip for the test to give its mapper.
inline sim::Config flash_config(sim::Flash flash, uint32_t sram_size)
{
    return test::flash_cart(flash, sram_size);
}

class SramFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // A new bench, then the real start-up up to the dispatch of an SRAM
    // command (test::Stage::sram_banks). The accesses of the set-up are not
    // kept.
    void start(const sim::Config& config, uint8_t type = epp, uint8_t pocket = 0);
    // The same bench as a new run sees it (the card stays powered), started
    // again the same way.
    void next_run(uint8_t pocket = 0);
    // Command code, file name (empty: none) and bank number as the command
    // line leaves them.
    void command(uint8_t code, const std::string& name, uint8_t bank_num = 0);

    std::string path(const std::string& name) const { return dir_ / name; }
    // The simulated SRAM. The machine holds a view of this storage, so it is
    // changed in place (set_sram), never replaced.
    const std::vector<uint8_t>& sram() { return bench().sram(); }
    void set_sram(const std::vector<uint8_t>& data);
    std::vector<test::Access>& accesses() { return bench().accesses; }
    test::SimBench& bench() { return started_->bench(); }

private:
    std::unique_ptr<test::StartedBench> started_;
    test::TempDir dir_;
    std::string name_;
};

}  // namespace sram_test
