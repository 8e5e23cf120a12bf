// The Macronix MX29F1610 (the mx16 row of flash_kinds(): its size, page,
// sector, codes and commands), 2 M x 8 on the cartridge's 8-bit bus.
//
// The command set counts 16-bit words: word 0x5555 is byte 0xAAAA, word
// 0x2AAA is byte 0x5554. Identification shows the sector's protection code
// at word 2: 0x00, unprotected. Programming can only clear bits.
//
// After a program or erase command every read returns the status register
// until a reset: bit 7 clear while busy, then bit 7 set, with bit 5 for a
// failed erase and bit 4 for a failed program.
#pragma once

#include "sim/hardware/flash_chip.h"

namespace sim {

class Macronix final : public FlashChip {
public:
    static constexpr uint8_t status_ready = 0x80;
    static constexpr uint8_t status_erase_failed = 0x20;
    static constexpr uint8_t status_program_failed = 0x10;

    Macronix(std::span<uint8_t> array, const Config& config, ErrorLog& errors, const Clock* clock = nullptr);

    void state(Archive& a) override;

private:
    enum class Reads : uint8_t { memory, ids, status_register };

    uint8_t show(uint32_t address) override;
    bool showing_array() const override { return reads_ == Reads::memory; }
    ChipMode showing() const override;
    void perform(FlashOp op, uint32_t address) override;
    void program(const PageLoad& load) override;
    void erase(uint32_t first, uint32_t count);

    bool program_fails_;
    bool erase_fails_;
    Reads reads_ = Reads::memory;
    uint8_t status_ = status_ready;
};

}  // namespace sim
