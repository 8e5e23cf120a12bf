// The mappers of mask-ROM cartridges, as the Game Boy's memory bank
// controllers behave. Register writes land anywhere in 0x0000-0x7FFF; the
// ROM itself is never written.
#include "sim/hardware/mapper.h"

namespace sim {

// No mapper: 32 KB of ROM in both windows, RAM (if fitted) always there.
namespace no_mbc {

void write(MapperRegs&, uint16_t, uint8_t) {}

Windows windows(const MapperRegs&, const Geometry&)
{
    return {.lower_bank = 0,
            .upper_bank = 1,
            .ram_bank = 0,
            .ram_readable = true,
            .ram_writable = true,
            .registers = false};
}

}  // namespace no_mbc

// MBC1:
//   0x0000-0x1FFF  RAM enable
//   0x2000-0x3FFF  BANK1, 5 bits; 0 gives 1 (all five bits tested, so 0x20
//                  selects 0x21 with BANK2 = 1)
//   0x4000-0x5FFF  BANK2, 2 bits: ROM bank bits 5-6 on carts of 1 MB and
//                  more, the RAM bank on carts that bank their RAM
//   0x6000-0x7FFF  mode: 0 shows ROM bank 0 and RAM bank 0 at the fixed
//                  windows; 1 shows bank BANK2 << 5 at 0x0000-0x3FFF and
//                  banks the RAM by BANK2
// 0x4000-0x7FFF shows (BANK2 << 5) | BANK1 in both modes; a cart under
// 1 MB does not wire ROM lines 19-20, so BANK2 drops out by the wrap.
namespace mbc1 {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 13) {
    case 0: regs.ram_enabled = enables_ram(value); break;
    case 1: regs.rom_bank = value & 0x1F; break;
    case 2: regs.bank2 = value & 0x03; break;
    default: regs.mode = value & 0x01; break;
    }
}

Windows windows(const MapperRegs& regs, const Geometry& geometry)
{
    uint32_t bank1 = regs.rom_bank == 0 ? 1u : regs.rom_bank;
    uint32_t high = static_cast<uint32_t>(regs.bank2) << 5;
    bool large = geometry.rom_size >= large_rom;
    return {.lower_bank = regs.mode != 0 ? high : 0,
            .upper_bank = high | bank1,
            .ram_bank = (regs.mode != 0 && !large) ? regs.bank2 : 0u,
            .ram_readable = regs.ram_enabled,
            .ram_writable = regs.ram_enabled,
            .registers = false};
}

}  // namespace mbc1

// MBC2:
//   0x0000-0x3FFF  two registers, told apart by address bit 8:
//                  bit 8 clear (0x0000-0x00FF, 0x0200-0x02FF, ...): RAM
//                  enable, 0xA in the low nibble enables
//                  bit 8 set (0x0100-0x01FF, ..., 0x2100-0x21FF, ...): ROM
//                  bank, 4 bits; 0 gives 1
//   0x4000-0x7FFF  nothing
// The RAM is inside the chip: 512 cells of 4 bits at 0xA000-0xA1FF, seen
// again every 512 bytes through 0xBFFF (only address bits 0-8 reach it).
// The chip has data lines 0-3 only, so a write sets only the low four bits
// of a cell.
namespace mbc2 {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    if (address >= 0x4000) return;
    if ((address & 0x0100) == 0)
        regs.ram_enabled = enables_ram(value);
    else
        regs.rom_bank = value & 0x0F;
}

Windows windows(const MapperRegs& regs, const Geometry&)
{
    return {.lower_bank = 0,
            .upper_bank = regs.rom_bank == 0 ? 1u : regs.rom_bank,
            .ram_bank = 0,
            .ram_readable = regs.ram_enabled,
            .ram_writable = regs.ram_enabled,
            .registers = false};
}

}  // namespace mbc2

// MBC3:
//   0x0000-0x1FFF  RAM and clock enable
//   0x2000-0x3FFF  ROM bank, 7 bits; 0 gives 1
//   0x4000-0x5FFF  RAM bank 0-7 (banks 4-7 on the MBC30 of the 64 KB
//                  cartridges), or 0x08-0x0C: a clock register instead
//   0x6000-0x7FFF  clock latch
// The clock itself is the cartridge's (sim/hardware/rtc.h).
namespace mbc3 {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 13) {
    case 0: regs.ram_enabled = enables_ram(value); break;
    case 1: regs.rom_bank = value & 0x7F; break;
    case 2: regs.ram_bank = value; break;
    default: break;
    }
}

namespace {
bool clock_selected(const MapperRegs& regs) { return regs.ram_bank >= 0x08 && regs.ram_bank <= 0x0C; }
}  // namespace

// Three RAM bank lines: on a 32 KB SRAM, which wires two, bank values 4-7
// alias banks 0-3.
Windows windows(const MapperRegs& regs, const Geometry&)
{
    bool ram = regs.ram_bank <= 0x07;
    return {.lower_bank = 0,
            .upper_bank = regs.rom_bank == 0 ? 1u : regs.rom_bank,
            .ram_bank = regs.ram_bank & 0x07u,
            .ram_readable = regs.ram_enabled && (ram || clock_selected(regs)),
            .ram_writable = regs.ram_enabled && (ram || clock_selected(regs)),
            .registers = clock_selected(regs)};
}

// Every address of the window shows the one selected clock register.
unsigned clock_register(const MapperRegs& regs) { return regs.ram_bank - 0x08u; }

}  // namespace mbc3

// MBC5:
//   0x0000-0x1FFF  RAM enable: exactly 0x0A enables, anything else disables
//   0x2000-0x2FFF  ROM bank bits 0-7 (bank 0 allowed)
//   0x3000-0x3FFF  ROM bank bit 8
//   0x4000-0x5FFF  RAM bank 0-15 (bit 3 also drives the motor of rumble carts)
namespace mbc5 {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 12) {
    case 0:
    case 1: regs.ram_enabled = value == 0x0A; break;
    case 2: regs.rom_bank = static_cast<uint16_t>((regs.rom_bank & 0x100) | value); break;
    case 3: regs.rom_bank = static_cast<uint16_t>((regs.rom_bank & 0xFF) | (value & 0x01) << 8); break;
    case 4:
    case 5: regs.ram_bank = value & 0x0F; break;
    default: break;
    }
}

Windows windows(const MapperRegs& regs, const Geometry&)
{
    return {.lower_bank = 0,
            .upper_bank = regs.rom_bank,
            .ram_bank = regs.ram_bank,
            .ram_readable = regs.ram_enabled,
            .ram_writable = regs.ram_enabled,
            .registers = false};
}

}  // namespace mbc5

// Pocket Camera:
//   0x0000-0x1FFF  0xA in the low nibble enables RAM writes; reads always work
//   0x2000-0x3FFF  ROM bank 0-0x3F (bank 0 allowed)
//   0x4000-0x5FFF  RAM bank 0-15; with bit 4 set the window shows the
//                  camera registers instead of RAM
// The registers sit at 0xA000-0xA07F, mirrored through the window. Only
// 0xA000 reads back (bits 1-2; bit 0, capture running, reads 0 because the
// model's captures end at once); the others read 0x00.
namespace camera {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 13) {
    case 0: regs.ram_enabled = enables_ram(value); break;
    case 1: regs.rom_bank = value & 0x3F; break;
    case 2: regs.ram_bank = value; break;
    default: break;
    }
}

Windows windows(const MapperRegs& regs, const Geometry&)
{
    bool registers = (regs.ram_bank & 0x10) != 0;
    return {.lower_bank = 0,
            .upper_bank = regs.rom_bank,
            .ram_bank = regs.ram_bank & 0x0Fu,
            .ram_readable = true,
            .ram_writable = registers || regs.ram_enabled,
            .registers = registers};
}

uint8_t read_register(const MapperRegs& regs, uint16_t address)
{
    return (address & 0x7F) == 0 ? static_cast<uint8_t>(regs.registers[0] & 0x06) : uint8_t{0x00};
}

void write_register(MapperRegs& regs, uint16_t address, uint8_t value)
{
    regs.registers[address & 0x7F] = value;
}

}  // namespace camera

// MBC7:
//   0x0000-0x1FFF  first enable: 0x0A enables, anything else disables
//   0x2000-0x3FFF  ROM bank, 7 bits
//   0x4000-0x5FFF  second enable: 0x40 enables, anything else disables
// With both enabled, 0xA000-0xAFFF shows registers selected by address
// bits 4-7 (0xA000 and 0xA100 alike): 0xAx00 and 0xAx10 the
// accelerometer's latch (0x55 then 0xAA), 0xAx20-0xAx50 its X and Y
// values, low byte first, 0xAx60 reads 0x00, 0xAx70 0xFF, 0xAx80 the
// EEPROM's lines; 0xB000-0xBFFF reads 0xFF. The cartridge has no RAM.
namespace mbc7 {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 13) {
    case 0: regs.ram_enabled = value == 0x0A; break;
    case 1: regs.rom_bank = value & 0x7F; break;
    case 2: regs.mode = value == 0x40 ? 1 : 0; break;
    default: break;
    }
}

Windows windows(const MapperRegs& regs, const Geometry&)
{
    const bool enabled = regs.ram_enabled && regs.mode != 0;
    return {.lower_bank = 0,
            .upper_bank = regs.rom_bank,
            .ram_bank = 0,
            .ram_readable = enabled,
            .ram_writable = enabled,
            .registers = true};
}

}  // namespace mbc7

}  // namespace sim
