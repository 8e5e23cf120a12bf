// Cartridge mappers: each kind turns writes to its registers into the bank
// numbers that the ROM and RAM windows show. A mapper owns no storage; the
// cartridge applies the bank numbers to the ROM (or flash) and the SRAM and
// wraps them at their sizes, as the address lines a cartridge wires up do.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "sim/hardware/config.h"

namespace sim {

// The registers of a mapper chip. Each kind uses the fields it has.
struct MapperRegs {
    bool ram_enabled = false;
    uint16_t rom_bank = 1;  // ROM bank register (MBC1: BANK1)
    uint8_t bank2 = 0;      // MBC1: BANK2
    uint8_t ram_bank = 0;   // RAM bank register as written
    uint8_t mode = 0;       // MBC1: banking mode
    // Registers that appear in the RAM window instead of RAM: the Pocket
    // Camera's sensor registers.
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

// The most SRAM a mapper's RAM bank lines reach, and how a message that
// refuses more says it.
struct SramReach {
    uint32_t limit;
    const char* reason;
};

struct MapperKind {
    Mapper id;
    const char* name;         // in config.toml and on kfl14-sim's command line
    const char* description;  // for help texts
    bool on_flash;  // the flash cartridge's own: it goes with a flash chip, the others with a mask ROM
    // The cartridge types (header byte 0x147) of the mask-ROM cartridges
    // that carry it.
    std::span<const uint8_t> cart_types;
    uint32_t rom_limit;  // the largest mask ROM its bank lines reach; 0 on a flash cartridge
    SramReach sram;
    // On cartridges of large_rom bytes of ROM and more (0: none), some RAM
    // bank lines drive ROM lines instead, and large_rom_sram applies.
    uint32_t large_rom;
    SramReach large_rom_sram;
    // RAM inside the mapper chip, there whatever the header's RAM size code
    // says (the MBC2's 512 cells), and then the only RAM the cartridge has,
    // or the save storage behind its registers (the MBC7's EEPROM); 0: the
    // cartridge's RAM is an SRAM chip of its own, if any.
    uint32_t own_ram;
    // The data lines a RAM cell is wired to: 8, or 4 on the MBC2, whose
    // cells keep the low four bits of a write. Unwired lines read as 1s.
    uint8_t ram_bits;

    // A write to 0x0000-0x7FFF.
    void (*write)(MapperRegs& regs, uint16_t address, uint8_t value);
    Windows (*windows)(const MapperRegs& regs, const Geometry& geometry);
    // The RAM window while it shows registers (nullptr: the kind has none).
    uint8_t (*read_register)(const MapperRegs& regs, uint16_t address);
    void (*write_register)(MapperRegs& regs, uint16_t address, uint8_t value);

    const SramReach& sram_reach(uint32_t rom_size) const
    {
        return large_rom != 0 && rom_size >= large_rom ? large_rom_sram : sram;
    }
};

// Every row, in the order of the Mapper numbers.
std::span<const MapperKind> mapper_kinds();
const MapperKind& mapper_kind(Mapper id);
// The row of that name, if there is one.
const MapperKind* mapper_kind(std::string_view name);
// The mask-ROM mapper of cartridges of this type (header byte 0x147), if
// the simulator has it.
const MapperKind* mapper_for_cart_type(uint8_t type);

// The RAM enable test of most mappers: 0xA in the low nibble enables the
// RAM, any other value disables it.
constexpr bool enables_ram(uint8_t value) { return (value & 0x0F) == 0x0A; }

// The kinds, one namespace each; mapper.cpp puts them in the table.
// Its windows are MBC5's.
namespace flash_cart {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
}  // namespace flash_cart

namespace no_mbc {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace no_mbc

namespace mbc1 {
// From 1 MB of ROM on, BANK2 drives ROM lines 19-20 and the RAM is not banked.
inline constexpr uint32_t large_rom = 1024 * 1024;
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace mbc1

namespace mbc2 {
inline constexpr uint32_t ram_cells = 512;
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace mbc2

namespace mbc3 {
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
// The clock register the RAM window shows (0 seconds ... 4 day high).
unsigned clock_register(const MapperRegs& regs);
}  // namespace mbc3

namespace mbc7 {
inline constexpr uint32_t eeprom_bytes = 256;
void write(MapperRegs& regs, uint16_t address, uint8_t value);
Windows windows(const MapperRegs& regs, const Geometry& geometry);
}  // namespace mbc7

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
