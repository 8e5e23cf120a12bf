/*
 * Turns changes on the control lines into register accesses by comparing each new control value
 * with the last one. Software-driven and EPP cycles meet in read_register and write_register. A
 * write advances the address itself, while a read leaves that to its caller.
 */
#include "sim/hardware/card.h"

namespace sim {

namespace {

constexpr uint8_t write_line = 0x01;      // nWrite low
constexpr uint8_t data_strobe = 0x02;     // nDataStrobe asserted
constexpr uint8_t address_strobe = 0x08;  // nAddrStrobe asserted

}  // namespace

bool Card::lines(uint8_t control, uint8_t data)
{
    // Going from 0x01 to 0x03 gives begins 0x02 and ends 0; going back gives ends 0x02, which
    // performs the write.
    uint8_t begins = static_cast<uint8_t>(control & ~control_);
    uint8_t ends = static_cast<uint8_t>(~control & control_);
    control_ = control;
    bool acted = false;

    if ((begins & address_strobe) != 0) address_write_ = (control & write_line) != 0;
    if ((ends & address_strobe) != 0 && address_write_) {
        index_ = data & 0x03;
        acted = true;
    }

    if ((begins & data_strobe) != 0) {
        data_write_ = (control & write_line) != 0;
        // Read once and kept, so both nibbles come from a single cartridge cycle.
        if (!data_write_) {
            presented_ = read_register();
            acted = true;
        }
    }
    if ((ends & data_strobe) != 0) {
        if (data_write_)
            write_register(data);
        else
            advance();
        data_write_ = false;
        acted = true;
    }
    return acted;
}

uint8_t Card::read_register()
{
    switch (index_) {
    case 0: return low();
    case 1: return high();
    case 2: return mode_;
    default: break;
    }
    switch (mode_) {
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: return cartridge_.read(address_);
    default: return 0xFF;
    }
}

void Card::write_register(uint8_t value)
{
    switch (index_) {
    case 0: set_low(value); return;
    case 1: set_high(value); return;
    case 2: mode_ = value; return;
    default: break;
    }
    switch (mode_) {
    case 0x80:
    case 0x81: cartridge_.write(address_, value); break;
    case 0x82:
    case 0x83: cartridge_.flash_write(address_, value); break;
    default: break;
    }
    // Reached only for register 3. In mode 0x81 a write at 0x12FF leaves the address at 0x1200.
    advance();
}

void Card::state(Archive& a)
{
    a.number("card.index", index_);
    // A loaded text may hold a larger number; the mask restores the range 0 to 3.
    index_ &= 0x03;
    // The address is kept as two byte keys, so it passes through copies; when writing, the setters
    // put back the same value.
    uint8_t low_byte = low();
    uint8_t high_byte = high();
    a.number("card.address_low", low_byte);
    a.number("card.address_high", high_byte);
    set_low(low_byte);
    set_high(high_byte);
    a.number("card.mode", mode_);
    a.number("card.control", control_);
    a.flag("card.address_write", address_write_);
    a.flag("card.data_write", data_write_);
    a.number("card.presented", presented_);
}

}  // namespace sim
