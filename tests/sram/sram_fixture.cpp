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
#include "sram/sram_access.h"

namespace sram_test {

namespace {

// Printer-port control values whose strobes the card acts on.
constexpr uint8_t ctl_address_strobe = 0x09;
constexpr uint8_t ctl_data_strobe = 0x03;
constexpr uint8_t ctl_read_low = 0x02;
constexpr uint8_t ctl_read_high = 0x06;

class Decoder {
public:
    explicit Decoder(uint16_t base) : base_(base) {}

    void feed(const test::Access& a)
    {
        uint16_t offset = static_cast<uint16_t>(a.address - base_);
        if (a.write) {
            switch (offset) {
            case 0: latch_ = a.value; break;
            case 2: control(a.value); break;
            case 3: selected_ = a.value; break;
            case 4: write(a.value); break;
            default: break;
            }
        } else if (offset == 4) {
            read(a.value);
        } else if (offset == 1 && control_ == ctl_read_low) {
            low_status_ = a.value;
        } else if (offset == 1 && control_ == ctl_read_high) {
            // The card shows data bits 0-3, then 4-7, on status bits 3-6.
            read(static_cast<uint8_t>(((low_status_ >> 3) & 0x0F) | ((a.value << 1) & 0xF0)));
        }
    }

    std::vector<CardOp> ops;

private:
    void control(uint8_t value)
    {
        if (value == ctl_address_strobe && control_ != ctl_address_strobe) selected_ = latch_;
        if (value == ctl_data_strobe && control_ != ctl_data_strobe) write(latch_);
        control_ = value;
    }

    uint16_t address() const { return static_cast<uint16_t>(regs_[1] << 8 | regs_[0]); }

    // Modes 0x81 and 0x83 advance the low address byte after each cycle.
    void advance()
    {
        if (regs_[2] & 1) regs_[0] = static_cast<uint8_t>(regs_[0] + 1);
    }

    void write(uint8_t value)
    {
        if (selected_ < 3) {
            regs_[selected_] = value;
            ops.push_back({CardOp::reg_write, selected_, 0, value, 0});
        } else {
            ops.push_back({CardOp::cart_write, 3, address(), value, regs_[2]});
            advance();
        }
    }

    void read(uint8_t value)
    {
        if (selected_ != 3) return;
        ops.push_back({CardOp::cart_read, 3, address(), value, regs_[2]});
        advance();
    }

    uint16_t base_;
    uint8_t latch_ = 0;
    uint8_t control_ = 0;
    uint8_t selected_ = 0;
    uint8_t low_status_ = 0;
    uint8_t regs_[3] = {0, 0, 0};
};

std::vector<CardOp> only(const std::vector<CardOp>& ops, CardOp::Kind kind)
{
    std::vector<CardOp> out;
    for (const CardOp& op : ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const CardOp& op)
{
    char text[64];
    if (op.kind == CardOp::reg_write)
        std::snprintf(text, sizeof text, "reg%u <- 0x%02x", op.reg, op.value);
    else
        std::snprintf(text, sizeof text, "%s 0x%04x 0x%02x mode 0x%02x", op.kind == CardOp::cart_write ? "write" : "read",
                      op.address, op.value, op.mode);
    return os << text;
}

std::vector<CardOp> decode_card(const std::vector<test::Access>& accesses, uint16_t base)
{
    Decoder decoder(base);
    for (const test::Access& a : accesses) decoder.feed(a);
    return decoder.ops;
}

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
        std::fclose(fptr);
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
