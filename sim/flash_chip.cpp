/*
 * Picks the chip model for a cartridge; the result refers to array and errors without owning them,
 * so both must outlive it.
 */
#include "sim/flash_chip.h"

#include "sim/macronix.h"
#include "sim/winbond.h"

namespace sim {

std::unique_ptr<FlashChip> make_flash_chip(Flash flash, std::span<uint8_t> array, const Config& config,
                                           ErrorLog& errors)
{
    switch (flash) {
    case Flash::win4: return std::make_unique<Winbond>(array, config, errors);
    case Flash::mx16: return std::make_unique<Macronix>(array, config, errors);
    case Flash::none: break;
    }
    return nullptr;
}

}  // namespace sim
