// The cartridge on the card's bus: the mapper in front of the ROM (or the
// flash chip) and the SRAM. Addresses as the card drives them; bit 15 is
// A15. 0x0000-0x7FFF is ROM and mapper registers, 0xA000-0xBFFF the RAM
// window, and nothing answers elsewhere (reads 0xFF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sim/hardware/archive.h"
#include "sim/hardware/cartridge_bus.h"
#include "sim/hardware/config.h"
#include "sim/hardware/eeprom.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/faults.h"
#include "sim/hardware/flash_chip.h"
#include "sim/hardware/inspection.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/rtc.h"
#include "sim/hardware/sram.h"

namespace sim {

class Cartridge {
public:
    static constexpr uint32_t rom_bank_size = 0x4000;

    // The flash chip reports misuse to `errors`.
    // clock: the bench's time, for a chip that acts on it; nullptr: none.
    // other: a cartridge of another model that takes every cycle of the
    // ROM and RAM areas in place of this one's mapper, ROM and SRAM.
    Cartridge(const Config& config, std::span<uint8_t> rom, std::span<uint8_t> sram, ErrorLog& errors,
              const Clock* clock = nullptr, CartridgeBus* other = nullptr);

    // One read cycle, through the contacts.
    uint8_t read(uint16_t address)
    {
        if (contacts_.clean()) [[likely]]
            return read_bus(address);
        if (contacts_.absent()) return 0xFF;
        return contacts_.data(read_bus(contacts_.address(address)));
    }
    // One ordinary write cycle: mapper registers or the RAM window.
    void write(uint16_t address, uint8_t value)
    {
        if (contacts_.clean()) [[likely]]
            return write_bus(address, value);
        if (!contacts_.absent()) write_bus(contacts_.address(address), contacts_.data(value));
    }
    // One write cycle with the flash chip's write enable instead of the
    // mapper's: it reaches the chip at the flash address the mapper maps
    // `address` to. Only the ROM area selects the chip.
    void flash_write(uint16_t address, uint8_t value);

    uint32_t lower_bank() const { return lower_base_ / rom_bank_size; }
    uint32_t upper_bank() const { return upper_base_ / rom_bank_size; }
    uint32_t sram_bank() const { return ram_base_ / Sram::bank_size; }
    bool sram_readable() const { return windows_.ram_readable && !windows_.registers && sram_.present(); }
    bool sram_writable() const { return windows_.ram_writable && !windows_.registers && sram_.present(); }
    ChipMode chip_mode() const { return chip_ ? chip_->mode() : ChipMode::absent; }
    bool chip_protection() const { return chip_ && chip_->protection(); }
    uint64_t longest_load_gap_ns() const { return chip_ ? chip_->longest_load_gap_ns() : 0; }

    // The MBC3's clock as it runs now; nullopt on another mapper.
    std::optional<RtcTime> clock_time() const;
    // Sets the MBC3's clock, running from now (a bench being made).
    void set_clock(const RtcTime& time);

    // Time passes between two runs: the chip finishes what it was doing.
    void settle();
    void state(Archive& a);

private:
    uint8_t read_bus(uint16_t address)
    {
        if (other_ && (address < 0x8000 || (address & 0xE000) == 0xA000)) [[unlikely]]
            return other_->read(address);
        if (address < 0x8000) return read_rom(rom_offset(address));
        if ((address & 0xE000) == 0xA000) return read_ram(address);
        return 0xFF;
    }
    void write_bus(uint16_t address, uint8_t value);
    uint32_t rom_offset(uint16_t address) const
    {
        return (address < 0x4000 ? lower_base_ : upper_base_) + (address & 0x3FFFu);
    }
    uint8_t read_rom(uint32_t offset)
    {
        if (chip_ && !chip_->reads_array()) return chip_->read(offset);
        uint8_t value = rom_[offset];
        if (flaky_.at(offset)) [[unlikely]]
            value = flaky_.read(value);
        return value;
    }
    uint8_t read_ram(uint16_t address);
    uint8_t read_mbc7(uint16_t address);
    void write_mbc7(uint16_t address, uint8_t value);
    void remap();

    Mapper mapper_;
    Flash flash_;
    const MapperKind& kind_;
    Geometry geometry_;
    std::vector<uint8_t> blank_;  // stands in for a ROM smaller than two banks
    std::span<uint8_t> rom_;
    uint32_t rom_banks_;
    Sram sram_;
    // The data lines the RAM cells are not wired to (the MBC2's upper four):
    // they read as 1s, and writes keep the other bits only.
    uint8_t unwired_ram_bits_;
    MapperRegs regs_;
    Windows windows_;
    uint32_t lower_base_ = 0;
    uint32_t upper_base_ = rom_bank_size;
    uint32_t ram_base_ = 0;
    std::unique_ptr<FlashChip> chip_;
    FlakyByte flaky_;
    Rtc rtc_;                                       // the MBC3's
    Eeprom93lc56 eeprom_;                           // the MBC7's, in the save storage
    uint16_t accel_x_ = 0x8000, accel_y_ = 0x8000;  // the MBC7's latched accelerometer values
    CartridgeBus* other_;
    Contacts contacts_;
};

}  // namespace sim
