#include "tests/flash/flash_fixture.h"

#include <cstdio>

#include "common/state.h"
#include "link/link.h"
#include "platform/backend.h"

namespace flash_test {

const char* type_name(uint8_t type) { return type == epp ? "EPP" : "SPP"; }

std::ostream& operator<<(std::ostream& os, const Cycle& c)
{
    char text[48];
    std::snprintf(text, sizeof text, "{bank %u, 0x%04x <- 0x%02x}", c.rom_bank, c.address, c.value);
    return os << text;
}

// The ROM bank register (0x2000-0x3FFF) takes ordinary writes only: in the
// flash modes (bit 1 set) a write there is a flash command cycle.
std::vector<CartOp> decode(const std::vector<test::Access>& accesses, CardState* end)
{
    std::vector<CartOp> ops;
    uint8_t rom_bank = 0;
    for (const test::CardOp& op : test::decode_card(accesses, base_port, end)) {
        if (op.kind == test::CardOp::reg_write) continue;
        bool write = op.kind == test::CardOp::cart_write;
        if (write && !(op.mode & 0x02) && op.address >= 0x2000 && op.address < 0x4000) rom_bank = op.value;
        ops.push_back({write, op.address, op.value, op.mode, rom_bank});
    }
    return ops;
}

std::vector<Cycle> flash_cycles(const std::vector<CartOp>& ops)
{
    std::vector<Cycle> cycles;
    for (const CartOp& op : ops)
        if (op.write && op.mode == 0x82) cycles.push_back({op.rom_bank, op.address, op.value});
    return cycles;
}

std::vector<std::pair<uint16_t, uint8_t>> mapper_writes(const std::vector<CartOp>& ops)
{
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const CartOp& op : ops)
        if (op.write && !(op.mode & 0x02)) writes.emplace_back(op.address, op.value);
    return writes;
}

std::vector<uint16_t> read_addresses(const std::vector<CartOp>& ops)
{
    std::vector<uint16_t> addresses;
    for (const CartOp& op : ops)
        if (!op.write) addresses.push_back(op.address);
    return addresses;
}

sim::Config flash_config(sim::Flash flash)
{
    sim::Config config;
    config.flash = flash;
    config.mapper = sim::Mapper::flash;
    config.rom_size = flash == sim::Flash::win4 ? 512 * kb : 2048 * kb;
    config.sram_size = flash == sim::Flash::win4 ? 32 * kb : 128 * kb;
    return config;
}

sim::Config mbc1_config(uint32_t rom_size)
{
    sim::Config config;
    config.flash = sim::Flash::none;
    config.mapper = sim::Mapper::mbc1;
    config.rom_size = rom_size;
    config.sram_size = 8 * kb;
    return config;
}

void fill_banked_pattern(std::vector<uint8_t>& rom)
{
    for (size_t k = 0; k < rom.size(); ++k)
        rom[k] = static_cast<uint8_t>((k >> 14) * 0x25 + (k & 0xFF) * 3 + (k >> 8));
}

Rig::Rig(const sim::Config& config, uint8_t type) : bench_(config)
{
    reset_state();
    test::use_port(base_port, type);
    init_port();
    bench_.clear();
}

ScriptedPort::ScriptedPort(std::vector<uint8_t> script, uint8_t rest) : script_(std::move(script)), rest_(rest)
{
    platform_use(this);
}

ScriptedPort::~ScriptedPort() { platform_use(nullptr); }

uint8_t ScriptedPort::in(uint16_t address)
{
    if (address != base_port + 4) return 0xFF;
    uint64_t n = data_reads++;
    return n < script_.size() ? script_[n] : rest_;
}

void ScriptedPort::out(uint16_t, uint8_t)
{
    if (data_reads > 0) ++outs_after_first_read;
}

}  // namespace flash_test
