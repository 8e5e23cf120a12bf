// The SRAM of a mask-ROM cartridge as its Game Boy header announces it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/hardware/config.h"

namespace sim {

// The Pocket Camera always has 128 KB and the MBC2 its own 512 cells; the
// others follow the RAM size code (byte 0x149): 0 none, 2 8 KB, 3 32 KB,
// 4 128 KB. Code 1 (unused, 2 KB on old carts) gives none and code 5
// (64 KB) gives 128 KB, the smallest size the simulator has that holds it.
// Other codes give nothing. note says how the size was found, for the user.
std::optional<uint32_t> sram_from_header(Mapper mapper, uint8_t ram_code, std::string& note);

}  // namespace sim
