// The Tolvar card: four byte registers selected by an index, reached by
// EPP cycles or by software-driven (SPP) cycles on the printer-port lines.
//
//   0  address low     read back as written
//   1  address high    read back as written; bit 7 is A15
//   2  mode            read back as written
//   3  cartridge data  one cartridge cycle per access, by mode:
//        0x80  read or write at the address
//        0x81  as 0x80, then the address low byte advances (it wraps
//              within the 256-byte page; the high byte never changes)
//        0x82  a write is a write cycle to the flash chip, not the mapper
//        0x83  as 0x82, with the advance
//        any other value (0x00 idle): no cartridge cycle, reads 0xFF
//
// The card's side of the port lines (control bits 0, 1, 3 are inverted at
// the connector): nWrite low when control bit 0 is set, nDataStrobe and
// nAddrStrobe asserted when bits 1 and 3 are set, nInit high when bit 2 is
// set. A strobe's direction is nWrite as the strobe begins.
//   address strobe, write: at its end the card takes the register index
//     from the data lines
//   data strobe, write: at its end the card takes the data lines and
//     writes the selected register
//   data strobe, read: as it begins the card reads the selected register
//     and, while it lasts, drives bits 0-3 of the byte on status bits 3-6
//     with nInit low, bits 4-7 with nInit high; its end completes the
//     access (the address advances then)
// Status bits 3-6 float high when the card drives nothing.
#pragma once

#include <cstdint>

#include "sim/hardware/archive.h"
#include "sim/hardware/cartridge.h"
#include "sim/hardware/inspection.h"

namespace sim {

class Card {
public:
    // epp_handshake: the card drives nWait (see handshakes()).
    // holds_nwait: the card hangs with nWait low (Faults::card_holds_nwait).
    Card(Cartridge& cartridge, bool epp_handshake, bool holds_nwait = false)
        : cartridge_(cartridge), handshake_(epp_handshake), holds_nwait_(holds_nwait)
    {
    }

    // Whether the card drives nWait, the EPP handshake line (status bit 7,
    // busy, inverted at the PC): low while it waits for a strobe, high from
    // the start of a strobe to its end. Without, nothing drives the line
    // and its pull-up holds it high.
    bool handshakes() const { return handshake_; }
    // The card holds nWait low and answers no EPP strobe.
    bool holds_nwait() const { return holds_nwait_; }

    // The PC changed its control lines (bits 0-3) or the data lines to
    // these values. Returns true when the change made the card act on a
    // cycle: take an index, read or write a register, or end a read access.
    bool lines(uint8_t control, uint8_t data);
    // Status bits 3-7 as the lines carry them; the other bits are 0.
    uint8_t status_lines() const
    {
        const uint8_t wait = holds_nwait_ || (handshake_ && (control_ & 0x0A) == 0) ? 0x80 : 0x00;
        if ((control_ & 0x02) == 0 || data_write_) return static_cast<uint8_t>(0x78 | wait);
        uint8_t nibble = (control_ & 0x04) != 0 ? presented_ >> 4 : presented_ & 0x0F;
        return static_cast<uint8_t>(nibble << 3 | wait);
    }
    // While a read strobe lasts the card drives the byte on the data
    // lines too (the register index for an address strobe); false when it
    // drives nothing there.
    bool drives_data(uint8_t& value) const
    {
        if ((control_ & 0x01) != 0) return false;
        if ((control_ & 0x02) != 0) {
            value = presented_;
            return true;
        }
        if ((control_ & 0x08) != 0) {
            value = index_;
            return true;
        }
        return false;
    }

    // EPP cycles: the port's hardware makes the strobes.
    void epp_address_write(uint8_t value) { index_ = value & 0x03; }
    uint8_t epp_address_read() const { return index_; }
    void epp_data_write(uint8_t value) { write_register(value); }
    uint8_t epp_data_read()
    {
        uint8_t value = read_register();
        advance();
        return value;
    }

    CardRegisters registers() const
    {
        return {.index = index_, .address_low = low(), .address_high = high(), .mode = mode_};
    }

    void state(Archive& a);

private:
    uint8_t low() const { return static_cast<uint8_t>(address_); }
    uint8_t high() const { return static_cast<uint8_t>(address_ >> 8); }
    void set_low(uint8_t value) { address_ = static_cast<uint16_t>((address_ & 0xFF00) | value); }
    void set_high(uint8_t value) { address_ = static_cast<uint16_t>((address_ & 0x00FF) | value << 8); }
    uint8_t read_register();
    void write_register(uint8_t value);
    // The end of a register-3 access in an auto-increment mode: only the
    // low byte counts, so the address stays in its 256-byte page.
    void advance()
    {
        if (index_ == 3 && (mode_ == 0x81 || mode_ == 0x83)) set_low(static_cast<uint8_t>(address_ + 1));
    }

    Cartridge& cartridge_;
    bool handshake_;
    bool holds_nwait_;
    uint8_t index_ = 0;
    uint16_t address_ = 0;  // registers 1 (high byte) and 0 (low byte)
    uint8_t mode_ = 0;
    uint8_t control_ = 0;         // the control lines as the card last saw them
    bool address_write_ = false;  // direction of the address strobe in progress
    bool data_write_ = false;     // direction of the data strobe in progress
    uint8_t presented_ = 0xFF;    // the byte of the read strobe in progress
};

}  // namespace sim
