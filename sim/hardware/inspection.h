// What the model shows to tests and tools without a port access.
#pragma once

#include <cstdint>

namespace sim {

// What the flash chip's reads return at the moment.
enum class ChipMode : uint8_t {
    absent,   // no flash chip: reads return the ROM
    array,    // the memory array
    id,       // identification codes
    loading,  // a page load is in progress (or its prefix has been sent)
    busy,     // programming or erasing (toggle bit, or status with bit 7 clear)
    status,   // the Macronix status register
};

// The card's registers as the card holds them.
struct CardRegisters {
    uint8_t index = 0;  // the selected register
    uint8_t address_low = 0;
    uint8_t address_high = 0;
    uint8_t mode = 0;
};

}  // namespace sim
