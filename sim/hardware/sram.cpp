/*
 * Caps the SRAM's size at its storage, so wrapped offsets stay within it.
 */
#include "sim/hardware/sram.h"

#include <algorithm>

namespace sim {

Sram::Sram(std::span<uint8_t> storage, uint32_t size, bool stuck)
    : storage_(storage), size_(std::min<uint32_t>(size, static_cast<uint32_t>(storage.size()))), stuck_(stuck)
{
}

}  // namespace sim
