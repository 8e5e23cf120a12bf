// Cartridge mappers: each kind turns writes to its registers into the bank
// numbers that the ROM and RAM windows show. A mapper owns no storage; the
// cartridge applies the bank numbers to the ROM (or flash) and the SRAM and
// wraps them at their sizes, as the address lines a cartridge wires up do.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine.h"

namespace sim {

// The registers of a mapper chip. Each kind uses the fields it has.
struct MapperRegs {
    bool ram_enabled = false;
    uint16_t rom_bank = 1;  // ROM bank register (MBC1: BANK1)
    uint8_t bank2 = 0;      // MBC1: BANK2
    uint8_t ram_bank = 0;   // RAM bank register as written
    uint8_t mode = 0;       // MBC1: banking mode
    // Registers that appear in the RAM window instead of RAM: the Pocket
    // Camera's sensor registers, the MBC3's clock registers.
    std::array<uint8_t, 0x80> registers{};
};

struct Geometry {
    uint32_t rom_size;
    uint32_t sram_size;
};

// What the windows show, as the mapper drives its bank lines (not yet
// wrapped at the sizes).
struct Windows {
    uint32_t lower_bank = 0;  // 0x0000-0x3FFF
    uint32_t upper_bank = 1;  // 0x4000-0x7FFF
    uint32_t ram_bank = 0;    // 0xA000-0xBFFF
    bool ram_readable = false;
    bool ram_writable = false;
    bool registers = false;  // the RAM window shows mapper registers, not RAM
};

struct MapperKind {
    Mapper id;
    const char* name;
    // A write to 0x0000-0x7FFF.
    void (*write)(MapperRegs& regs, uint16_t address, uint8_t value);
    Windows (*windows)(const MapperRegs& regs, const Geometry& geometry);
    // The RAM window while it shows registers (nullptr: the kind has none).
    uint8_t (*read_register)(const MapperRegs& regs, uint16_t address);
    void (*write_register)(MapperRegs& regs, uint16_t address, uint8_t value);
};

const MapperKind& mapper_kind(Mapper id);

// The RAM enable test of most mappers: 0xA in the low nibble enables the
// RAM, any other value disables it.
constexpr bool enables_ram(uint8_t value) { return (value & 0x0F) == 0x0A; }

// The kinds, one namespace each; mapper.cpp puts them in the table.
namespace flash_cart {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace flash_cart

namespace no_mbc {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace no_mbc

namespace mbc1 {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace mbc1

namespace mbc3 {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
uint8_t read_register(const MapperRegs& regs, uint16_t address);
void write_register(MapperRegs& regs, uint16_t address, uint8_t value);
}  // namespace mbc3

namespace mbc5 {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace mbc5

namespace camera {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
uint8_t read_register(const MapperRegs& regs, uint16_t address);
void write_register(MapperRegs& regs, uint16_t address, uint8_t value);
}  // namespace camera

}  // namespace sim
