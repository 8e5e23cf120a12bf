// The cartridge of a bench as kfl14-sim's options describe it, for `new`
// and `swap`: the flash chip or mask ROM, the mapper, the ROM image and the
// SRAM size, with the guesses from the image's header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hardware/config.h"

namespace simtool {

struct CartridgeOptions {
    std::string flash;                  // a chip name of sim::flash_kinds(), "none" for a mask ROM
    std::string mapper;                 // empty: the flash cartridge's, or from the ROM's cartridge type
    std::string rom;                    // the image file; empty: none (an erased flash chip)
    std::string sram;                   // empty: 128K with flash, from the ROM's header with a mask ROM
    bool sram_given_elsewhere = false;  // a --set sram_size=... follows
    bool mgba = false;                  // mGBA's cartridge (--cartridge mgba), the mapper the header's
};

// The largest mask ROM any simulated mapper reaches: the largest image
// kfl14-sim reads.
uint32_t largest_mask_rom();

// What choose_cartridge took from the image's header, for the user.
struct CartridgeNotes {
    std::string mapper;  // " (from cartridge type 0x03)", or empty
    std::string sram;    // "from RAM size code 0x02", or empty
};

// Fills in config's flash, mapper, rom_size and sram_size and reads the
// image. On error, error is one line naming the option and the fix.
bool choose_cartridge(const CartridgeOptions& options, sim::Config& config, std::vector<uint8_t>& image,
                      CartridgeNotes& notes, std::string& error);

// What the cartridge of config is, for the line that reports the bench
// made: "flash mx16, 65536 bytes of game.gb loaded", "mask ROM of 262144
// bytes, mapper mbc1 (from cartridge type 0x03), SRAM 8K (...)".
std::string describe_cartridge(const sim::Config& config, const CartridgeOptions& options, size_t image_size,
                               const CartridgeNotes& notes);

}  // namespace simtool
