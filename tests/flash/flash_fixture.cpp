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

namespace {

// The card's side of the link: register selection, the address registers
// with their low-byte auto-increment, the mode register, and the ROM bank
// register of the cartridge as ordinary writes set it.
class CardModel {
public:
    explicit CardModel(std::vector<CartOp>& ops) : ops_(ops) {}

    void select(uint8_t reg) { state.selected = reg; }

    void write(uint8_t value)
    {
        switch (state.selected) {
        case 0: state.address = static_cast<uint16_t>((state.address & 0xFF00) | value); break;
        case 1: state.address = static_cast<uint16_t>((state.address & 0x00FF) | (value << 8)); break;
        case 2: state.mode = value; break;
        case 3:
            if (!(state.mode & 0x02) && state.address >= 0x2000 && state.address < 0x4000) rom_bank_ = value;
            ops_.push_back({true, state.address, value, state.mode, rom_bank_});
            advance();
            break;
        default: break;
        }
    }

    void read(uint8_t value)
    {
        if (state.selected != 3) return;
        ops_.push_back({false, state.address, value, state.mode, rom_bank_});
        advance();
    }

    CardState state;

private:
    void advance()
    {
        if (state.mode & 0x01)
            state.address = static_cast<uint16_t>((state.address & 0xFF00) | ((state.address + 1) & 0xFF));
    }

    std::vector<CartOp>& ops_;
    uint8_t rom_bank_ = 0;
};

}  // namespace

std::vector<CartOp> decode(const std::vector<test::Access>& accesses, uint8_t type, CardState* end)
{
    std::vector<CartOp> ops;
    CardModel card(ops);
    const uint16_t data_reg = base_port, status_reg = base_port + 1, control_reg = base_port + 2,
                   epp_address = base_port + 3, epp_data = base_port + 4;
    uint8_t data_latch = 0;
    uint8_t low_nibble = 0;
    for (const test::Access& a : accesses) {
        if (a.write) {
            if (a.address == data_reg) data_latch = a.value;
            if (a.address == control_reg) {
                card.state.control = a.value;
                if (type != epp && a.value == 0x09) card.select(data_latch);
                if (type != epp && a.value == 0x03) card.write(data_latch);
            }
            if (type == epp && a.address == epp_address) card.select(a.value);
            if (type == epp && a.address == epp_data) card.write(a.value);
        } else {
            if (type != epp && a.address == status_reg) {
                if (card.state.control == 0x02) low_nibble = a.value;
                if (card.state.control == 0x06)
                    card.read(static_cast<uint8_t>(((low_nibble >> 3) & 0x0F) | ((a.value << 1) & 0xF0)));
            }
            if (type == epp && a.address == epp_data) card.read(a.value);
        }
    }
    if (end) *end = card.state;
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

Rig::Rig(const sim::Config& config, uint8_t type) : bench_(config), type_(type)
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
