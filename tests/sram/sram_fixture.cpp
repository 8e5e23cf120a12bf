#include "tests/sram/sram_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/state.h"
#include "flash/detect.h"
#include "link/link.h"
#include "platform/files.h"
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

sim::Config flash_config(sim::Flash flash, uint32_t sram_size)
{
    sim::Config config;
    config.flash = flash;
    config.mapper = sim::Mapper::flash;
    config.rom_size = flash == sim::Flash::win4 ? 512 * kb : 2048 * kb;
    config.sram_size = sram_size;
    return config;
}

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(gen());
    return data;
}

std::vector<uint8_t> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& name, const std::vector<uint8_t>& data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

void SramFixture::SetUp()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : tag)
        if (c == '/') c = '_';
    dir_ = (std::filesystem::temp_directory_path() / ("kfl14_sram_" + std::to_string(getpid()) + "_" + tag)).string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

void SramFixture::TearDown()
{
    if (fptr != nullptr) {
        file_close(fptr);
        fptr = nullptr;
    }
    bench_.reset();
    std::filesystem::remove_all(dir_);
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
