// The simulated setups the tests run on: one port at 0x378 that does EPP
// and SPP, the card on it, and the cartridge.
#pragma once

#include <cstdint>

#include "sim/hardware/config.h"

namespace test {

inline constexpr uint32_t kb = 1024;

// The flash cartridge with the 4-Mbit Winbond chip (512 KB) or the 16-Mbit
// Macronix chip (2 MB), and an SRAM of sram_size; without a size, the SRAM
// the tool assumes for the chip: 32 KB and 128 KB.
sim::Config flash_cart(sim::Flash flash);
sim::Config flash_cart(sim::Flash flash, uint32_t sram_size);

// A cartridge of mask ROM behind mapper.
sim::Config mask_cart(sim::Mapper mapper, uint32_t rom_size, uint32_t sram_size);

}  // namespace test
