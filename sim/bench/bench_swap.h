// What a bench's user does to the hardware between runs: put another
// cartridge in, or switch the card off and on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/hardware/config.h"

namespace sim {

// Puts another cartridge into the bench in dir: cartridge's flash, mapper,
// rom_size and sram_size replace the bench's, the flash or the mask ROM
// holds rom_image as create_bench would make it, and the SRAM is blank
// (zeros). The card is off while the cartridge changes, so it starts as just
// powered on. The ports, the card's port, the busy times and the faults stay
// and must fit the new cartridge. Refuses a bench in use, and leaves the
// bench as it was on any error found before the files are replaced.
bool swap_cartridge(const std::string& dir, const Config& cartridge, std::span<const uint8_t> rom_image,
                    std::string& error);

// Switches the card off and on: the saved state of the card and the
// cartridge goes, so the next run finds both as just powered on. The flash
// or ROM, the battery-backed SRAM and config.toml stay. Refuses a bench in
// use.
bool reset_bench(const std::string& dir, std::string& error);

}  // namespace sim
