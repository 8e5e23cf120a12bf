// The Winbond W29C040 (the win4 row of flash_kinds(): its size, page,
// codes and commands).
//
// Software data protection (on by default, kept by the chip) requires the
// program command AA 55 A0 before every page load; writes without it are
// ignored. With protection off a page load starts with any write that does
// not begin a command (0xAA at 0x5555 always begins one). When loading
// stops the chip erases the page and programs it, so bytes not loaded
// become 0xFF. While programming or erasing, bit 6 of every read toggles
// and bit 7 is the complement of the last byte written.
#pragma once

#include "sim/hardware/flash_chip.h"

namespace sim {

class Winbond final : public FlashChip {
public:
    // The device code of the Winbond-like chip of the da_without_46 fault.
    static constexpr uint8_t other_device = 0x45;

    Winbond(std::span<uint8_t> array, const Config& config, ErrorLog& errors, const Clock* clock = nullptr);

    bool protection() const override { return protection_; }
    void state(Archive& a) override;

private:
    uint8_t show(uint32_t address) override;
    bool showing_array() const override { return !(busy_.on || id_); }
    ChipMode showing() const override;
    void perform(FlashOp op, uint32_t address) override;
    void program(const PageLoad& load) override;
    void outside_command(uint32_t address, uint8_t value) override;
    void took(uint8_t value) override { last_written_ = value; }
    void load_begins() override { id_ = false; }

    bool protection_ = true;
    bool id_ = false;
    bool toggle_ = false;
    uint8_t last_written_ = 0xFF;
};

}  // namespace sim
