// The rules the settings of a bench follow together.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/hardware/config.h"

namespace sim {

// The smallest mask ROM: two 16 KB banks.
inline constexpr uint32_t smallest_mask_rom = 32 * 1024;
// The largest ROM mGBA's Game Boy core takes.
inline constexpr uint32_t mgba_rom_limit = 8 * 1024 * 1024;

// Checks the settings against each other: the flash chip and the mapper go
// together, rom_size fits the chip or the mapper, the SRAM is a size the
// simulator has and the mapper reaches, the card sits on a port of the
// table, the faults name places that exist. On failure error is one line
// naming the key, the allowed values and the fix.
bool check_config(const Config& config, std::string& error);

// Whether rom_image fits the cartridge of config: at most the flash chip's
// capacity, or exactly rom_size bytes of mask ROM. Otherwise sets error to
// one line naming the problem and the fix.
bool check_rom_image(const Config& config, std::span<const uint8_t> rom_image, std::string& error);

}  // namespace sim
