// A cartridge whose mapper, ROM and save RAM are another model's (an
// emulator's), seen through its bus: the card drives the same read and
// write cycles into it as into the bench's own cartridge. 0x0000-0x7FFF and
// 0xA000-0xBFFF reach it; nothing answers elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

class CartridgeBus {
public:
    virtual ~CartridgeBus() = default;

    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;

    // The cartridge's volatile state (mapper registers, clock latches) as
    // bytes of a fixed size, kept with the bench's state between runs.
    virtual size_t state_size() = 0;
    virtual std::vector<uint8_t> save_state() = 0;
    // False when the bytes are not a state of this cartridge.
    virtual bool load_state(std::span<const uint8_t> state) = 0;
};

}  // namespace sim
