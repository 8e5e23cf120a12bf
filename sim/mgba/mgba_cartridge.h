// mGBA's Game Boy cartridge (Debian's libmgba), driven through its memory
// bus as the Game Boy's CPU drives it: reads and writes of 0x0000-0x7FFF
// reach its mapper and ROM, of 0xA000-0xBFFF its save RAM or registers.
// Its save file is the one mGBA keeps (the RAM, MBC2's cells packed two to
// a byte, MBC3's clock trailer, MBC7's EEPROM), in and out as bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/hardware/cartridge_bus.h"

struct mCore;

namespace sim {

class MgbaCartridge final : public CartridgeBus {
public:
    // The cartridge of rom with save (empty: mGBA's blank save), just
    // powered on. nullptr, with error set, when mGBA does not take the ROM.
    static std::unique_ptr<MgbaCartridge> open(std::span<const uint8_t> rom, std::span<const uint8_t> save,
                                               std::string& error);
    ~MgbaCartridge() override;
    MgbaCartridge(const MgbaCartridge&) = delete;
    MgbaCartridge& operator=(const MgbaCartridge&) = delete;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    size_t state_size() override;
    std::vector<uint8_t> save_state() override;
    bool load_state(std::span<const uint8_t> state) override;

    // The save file as mGBA would write it now, the clock trailer of a
    // cartridge with a clock included.
    std::vector<uint8_t> save_file();
    // The bytes of save RAM (or EEPROM) mGBA gave the cartridge: the save
    // file's size without a clock trailer.
    size_t ram_size() const;

private:
    MgbaCartridge() = default;

    mCore* core_ = nullptr;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> save_;
};

}  // namespace sim
