#include "tests/sram/sram_fixture.h"

#include <algorithm>

#include "common/state.h"
#include "flash/detect.h"
#include "link/link.h"
#include "process/files.h"
#include "sram/sram_access.h"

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

void SramFixture::TearDown()
{
    if (fptr != nullptr) {
        file_close(fptr);
        fptr = nullptr;
    }
    bench_.reset();
}

void SramFixture::set_up_run(uint8_t pocket)
{
    reset_state();
    test::use_port(base_port, type_);
    pocket_camera = pocket;
    init_port();
    check_eeprom();
    SetSramBank();
    bench_->clear();
}

void SramFixture::start(const sim::Config& config, uint8_t type, uint8_t pocket)
{
    bench_.reset();
    bench_ = std::make_unique<test::SimBench>(config);
    type_ = type;
    set_up_run(pocket);
}

void SramFixture::next_run(uint8_t pocket)
{
    bench_->restart();
    set_up_run(pocket);
}

void SramFixture::set_sram(const std::vector<uint8_t>& data)
{
    ASSERT_EQ(data.size(), bench_->sram().size());
    std::copy(data.begin(), data.end(), bench_->sram().begin());
}

void SramFixture::command(uint8_t code, const std::string& name, uint8_t bank_num)
{
    cmd = code;
    name_ = name;
    file_name = name_.empty() ? nullptr : name_.c_str();
    sram_bank_num = bank_num;
}

}  // namespace sram_test
