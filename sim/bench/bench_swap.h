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
//
// Every new file is written whole beside the old one (FILE.tmp) before the
// bench is marked (bench_swap_file) and the files are put in place; a swap
// stopped after the mark leaves a bench that every use refuses until the
// next swap or reset ends the stopped swap (end_stopped_swap).
bool swap_cartridge(const std::string& dir, const Config& cartridge, std::span<const uint8_t> rom_image,
                    std::string& error);

// Switches the card off and on: the saved state of the card and the
// cartridge goes, so the next run finds both as just powered on. The flash
// or ROM, the battery-backed SRAM and config.toml stay. Refuses a bench in
// use.
bool reset_bench(const std::string& dir, std::string& error);

// Ends a swap that was stopped after its mark: the new files it left are
// put in place and the state goes. Nothing to do on a bench that is not
// half-swapped. Refuses a bench in use.
bool end_stopped_swap(const std::string& dir, std::string& error);

}  // namespace sim
