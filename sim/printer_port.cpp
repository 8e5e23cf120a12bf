#include "sim/printer_port.h"

#include <string>

namespace sim {

namespace {

constexpr uint8_t status_fixed = 0x06;       // bits 1-2
constexpr uint8_t status_lines_high = 0x78;  // bits 3-6 pulled up

}  // namespace

PrinterPort::PrinterPort(const Port& port, Card* card, ErrorLog& errors)
    : base_(port.base), spp_(port.spp), epp_(port.epp), card_(card), errors_(errors)
{
}

uint8_t PrinterPort::in(unsigned reg)
{
    switch (reg) {
    case 0: return data_;
    case 1: {
        uint8_t lines = (card_ != nullptr && spp_) ? card_->status_lines() : status_lines_high;
        return static_cast<uint8_t>(lines | status_fixed | (timeout_ ? 0x01 : 0x00));
    }
    case 2: return static_cast<uint8_t>(control_ | 0xC0);
    case 3:
        if (!epp_cycle(reg, false) || !epp_read_direction(reg)) return 0xFF;
        return card_->epp_address_read();
    default:
        if (!epp_cycle(reg, false) || !epp_read_direction(reg)) return 0xFF;
        return card_->epp_data_read();
    }
}

// The EPP hardware drives nWrite high for a read cycle only while control
// bit 0 leaves the line to it: with the bit set, software holds nWrite low
// and the card sees a write strobe, so nothing drives the data lines.
bool PrinterPort::epp_read_direction(unsigned reg)
{
    if ((control_ & 0x01) == 0) return true;
    errors_.add("in 0x%04x: EPP read cycle while control bit 0 holds nWrite low (control 0x%02x): "
                "write 0x00 to the control register first",
                static_cast<unsigned>(base_ + reg), static_cast<unsigned>(control_));
    return false;
}

void PrinterPort::out(unsigned reg, uint8_t value)
{
    switch (reg) {
    case 0:
        data_ = value;
        break;
    case 1:
        if ((value & 0x01) != 0) timeout_ = false;
        break;
    case 2:
        control_ = value;
        if (card_ != nullptr && spp_) card_->lines(control_, data_);
        break;
    case 3:
        if (epp_cycle(reg, true)) card_->epp_address_write(value);
        break;
    default:
        if (epp_cycle(reg, true)) card_->epp_data_write(value);
        break;
    }
}

// Whether an EPP cycle at base + reg reaches a card. A cycle that nobody
// acknowledges ends in the port's time-out.
bool PrinterPort::epp_cycle(unsigned reg, bool write)
{
    if (base_ == 0x3BC) {
        errors_.add("%s 0x%04x: the printer port at 0x3bc has no EPP %s register", write ? "out" : "in",
                    static_cast<unsigned>(base_ + reg), reg == 3 ? "address" : "data");
        return false;
    }
    if (!epp_ || card_ == nullptr) {
        timeout_ = true;
        return false;
    }
    return true;
}

void PrinterPort::state(Archive& a, unsigned n)
{
    std::string prefix = "port" + std::to_string(n) + ".";
    a.number(prefix + "data", data_);
    a.number(prefix + "control", control_);
    a.flag(prefix + "timeout", timeout_);
}

}  // namespace sim
