// The SRAM of a mask-ROM cartridge as its Game Boy header announces it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/hardware/config.h"

namespace sim {

// The Pocket Camera always has 128 KB, the MBC2 its own 512 cells and the
// MBC7 its 256-byte EEPROM; the
// others follow the RAM size code (byte 0x149): 0 none, 1 2 KB, 2 8 KB,
// 3 32 KB, 4 128 KB, 5 64 KB. Other codes give nothing. note says how the size was found, for the user.
std::optional<uint32_t> sram_from_header(Mapper mapper, uint8_t ram_code, std::string& note);

}  // namespace sim
