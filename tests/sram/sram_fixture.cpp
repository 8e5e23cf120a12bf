/*
 * Builds and ends the simulated card for the SRAM tests, fills its SRAM, and sets the globals the
 * routine under test reads. A test calls start first, because next_run, set_sram and the bench
 * views go through the bench it creates; command then comes before the routine.
 */
#include "tests/sram/sram_fixture.h"

#include <algorithm>

#include "common/state.h"
#include "process/files.h"

namespace sram_test {

namespace {

std::vector<CardOp> only(const std::vector<CardOp>& ops, CardOp::Kind kind)
{
    std::vector<CardOp> out;
    for (const CardOp& op : ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

}  // namespace

std::vector<CardOp> cart_writes(const std::vector<CardOp>& ops) { return only(ops, CardOp::cart_write); }
std::vector<CardOp> cart_reads(const std::vector<CardOp>& ops) { return only(ops, CardOp::cart_read); }

bool holds_pattern(const std::vector<uint8_t>& sram_data, unsigned banks)
{
    for (unsigned b = 0; b < banks; b++)
        for (unsigned k = 0; k < bank_bytes / 2; k++) {
            // Word 255 of bank 1 is 0x0100, stored as 0x00, 0x01. The same word differs between
            // banks, so a misplaced bank is caught.
            unsigned word = (b + k) & 0xFFFF;
            if (sram_data[b * bank_bytes + 2 * k] != (word & 0xFF) ||
                sram_data[b * bank_bytes + 2 * k + 1] != word >> 8)
                return false;
        }
    return true;
}

void SramFixture::TearDown()
{
    if (fptr != nullptr) {
        file_close(fptr);
        fptr = nullptr;
    }
    started_.reset();
}

void SramFixture::start(const sim::Config& config, uint8_t type, uint8_t pocket)
{
    started_.reset();
    started_ = std::make_unique<test::StartedBench>(config, type, test::Stage::sram_banks, pocket);
}

void SramFixture::next_run(uint8_t pocket) { started_->next_run(pocket); }

void SramFixture::set_sram(const std::vector<uint8_t>& data)
{
    // A mismatch returns from here with the SRAM unchanged, but the test goes on.
    ASSERT_EQ(data.size(), bench().sram().size());
    std::copy(data.begin(), data.end(), bench().sram().begin());
}

void SramFixture::command(uint8_t code, const std::string& name, uint8_t bank_num)
{
    cmd = code;
    name_ = name;
    // Points into name_, so it holds only until the next command.
    file_name = name_.empty() ? nullptr : name_.c_str();
    sram_bank_num = bank_num;
}

}  // namespace sram_test
