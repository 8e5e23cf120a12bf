/*
 * Works out a cartridge's save RAM size in bytes, first by mappers whose size is fixed and only
 * then by the header's RAM size code, and writes a note on which of the two decided.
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
    if (mapper == Mapper::camera) {
        note = "the Pocket Camera's";
        return 128 * kib;
    }
    if (mapper == Mapper::mbc2) {
        note = std::string("the MBC2's own 512 x 4 bits, whatever RAM size code ") + code + " says";
        return mbc2::ram_cells;
    }
    if (mapper == Mapper::mbc7) {
        note = std::string("the MBC7's 256-byte EEPROM, whatever RAM size code ") + code + " says";
        return mbc7::eeprom_bytes;
    }
    switch (ram_code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        // Indexed by the code, so the entries and the case labels must match: code 3 gives 32 *
        // 1024 = 32768 bytes, and code 5 gives less than code 4.
        static constexpr uint32_t sizes[] = {0, 2 * kib, 8 * kib, 32 * kib, 128 * kib, 64 * kib};
        note = std::string("from RAM size code ") + code;
        return sizes[ram_code];
    }
    default: note = std::string("RAM size code ") + code + " names no size"; return std::nullopt;
    }
}

}  // namespace sim
