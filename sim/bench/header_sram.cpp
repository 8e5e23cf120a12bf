/*
 * Picks a save RAM size from the mapper or, failing that, from the header's RAM size code, and
 * puts the source of the answer in note.
 */
#include "sim/bench/header_sram.h"

#include <cstdio>

#include "sim/hardware/mapper.h"

namespace sim {

namespace {

constexpr uint32_t kib = 1024;

}  // namespace

std::optional<uint32_t> sram_from_header(Mapper mapper, uint8_t ram_code, std::string& note)
{
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", ram_code);
    // These two mappers fix the size themselves, so they come before the code is looked at.
    if (mapper == Mapper::camera) {
        note = "the Pocket Camera's";
        return 128 * kib;
    }
    if (mapper == Mapper::mbc2) {
        note = std::string("the MBC2's own 512 x 4 bits, whatever RAM size code ") + code + " says";
        return mbc2::ram_cells;
    }
    switch (ram_code) {
    case 0:
    case 2:
    case 3:
    case 4: {
        // Indexed by the code: 3 gives 32 KB. Entry 1 is a filler, as code 1 has its own case.
        static constexpr uint32_t sizes[] = {0, 0, 8 * kib, 32 * kib, 128 * kib};
        note = std::string("from RAM size code ") + code;
        return sizes[ram_code];
    }
    case 1:
        note = std::string("RAM size code ") + code +
               " is unused, 2 KB on old carts, not a simulated size: taken as none, give --sram 8K for some";
        return 0;
    case 5:
        note = std::string("RAM size code ") + code + " is 64 KB, not a simulated size: rounded up to 128K";
        return 128 * kib;
    // No value means the size is unknown, unlike 0, which means no RAM.
    default: note = std::string("RAM size code ") + code + " names no size"; return std::nullopt;
    }
}

}  // namespace sim
