// Turns recorded port accesses back into what the card saw: writes to its
// registers 0-2 and cartridge cycles through register 3. Both link modes are
// understood at once: the SPP strobes on the control register, with data
// read back in two nibbles on the status lines, and the EPP address and
// data registers at base + 3 and base + 4.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/support/sim_fixture.h"

namespace test {

// A write to card register 0, 1 or 2, or a cartridge cycle through
// register 3 at the address the card held, in its mode.
struct CardOp {
    enum Kind : uint8_t { reg_write, cart_write, cart_read } kind;
    uint8_t reg;       // reg_write: register index
    uint16_t address;  // cartridge cycles
    uint8_t value;
    uint8_t mode;      // cartridge cycles: mode register at the time
    bool operator==(const CardOp&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CardOp& op);

// The card's registers after the last decoded access, and the last value
// written to the port's control register.
struct CardRegisters {
    uint8_t selected = 0;
    uint8_t mode = 0;
    uint16_t address = 0;
    uint8_t control = 0;
};

class CardDecoder {
public:
    explicit CardDecoder(uint16_t base) : base_(base) {}

    void feed(const Access& a);
    CardRegisters registers() const;

    std::vector<CardOp> ops;

private:
    void control(uint8_t value);
    void write(uint8_t value);
    void read(uint8_t value);
    void advance();
    uint16_t address() const { return static_cast<uint16_t>(regs_[1] << 8 | regs_[0]); }

    uint16_t base_;
    uint8_t latch_ = 0;
    uint8_t control_ = 0;
    uint8_t selected_ = 0;
    uint8_t low_status_ = 0;
    uint8_t regs_[3] = {0, 0, 0};
};

// Decodes accesses made through the port at `base`; `end`, if given,
// receives the registers after the last access.
std::vector<CardOp> decode_card(const std::vector<Access>& accesses, uint16_t base, CardRegisters* end = nullptr);

}  // namespace test
