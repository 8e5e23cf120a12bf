// Benches for the flash drivers: a simulated card set up as the start-up
// leaves it, and the cartridge cycles the shared decoder finds in the
// recorded port accesses, each with the ROM bank register value at the time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/card_protocol.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/start_up.h"

namespace flash_test {

inline constexpr uint16_t base_port = 0x378;
using test::CardState;
using test::epp;
using test::kb;
using test::spp;
using test::type_name;

// One cartridge bus cycle made through card register 3, with the card's
// mode and the value the ROM bank register (0x2000-0x3FFF) last received
// by an ordinary write, that is not a flash write cycle.
struct CartOp {
    bool write;
    uint16_t address;
    uint8_t value;
    uint8_t mode;
    uint8_t rom_bank;
};

// The cartridge cycles in accesses through the port at base_port, in
// either link mode.
std::vector<CartOp> decode(const std::vector<test::Access>& accesses, CardState* end = nullptr);

// A flash command cycle as it reaches the cartridge: the ROM bank register
// at the time, the cartridge address and the byte.
struct Cycle {
    uint8_t rom_bank;
    uint16_t address;
    uint8_t value;
    bool operator==(const Cycle&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cycle& c);

// The single flash write cycles (mode 0x82).
std::vector<Cycle> flash_cycles(const std::vector<CartOp>& ops);
// Ordinary cartridge writes (mapper registers): address and value.
std::vector<std::pair<uint16_t, uint8_t>> mapper_writes(const std::vector<CartOp>& ops);
std::vector<uint16_t> read_addresses(const std::vector<CartOp>& ops);

// The flash cartridges, and a mask-ROM MBC1 cartridge with 8 KB of SRAM.
inline sim::Config flash_config(sim::Flash flash) { return test::flash_cart(flash); }
inline sim::Config mbc1_config(uint32_t rom_size)
{
    return test::mask_cart(sim::Mapper::mbc1, rom_size, 8 * kb);
}

// A ROM whose 16 KB banks all differ from each other at every offset.
void fill_banked_pattern(std::vector<uint8_t>& rom);

// A simulated card with the link set up by the start-up before a command,
// up to init_port. The set-up's accesses are not kept.
class Rig : public test::StartedBench {
public:
    Rig(const sim::Config& config, uint8_t type) : StartedBench(config, type, test::Stage::card_open) {}
    std::vector<uint8_t>& rom() { return bench().rom(); }
    std::vector<CartOp> ops(CardState* end = nullptr) const { return decode(bench().accesses, end); }
    void clear() { bench().clear(); }
};

}  // namespace flash_test
