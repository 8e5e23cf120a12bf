/*
 * Rebuilds card operations from a list of port accesses. decode_card() feeds the accesses in order
 * to a CardDecoder, which keeps the latch, control value, selected register and registers 0-2 as
 * its state. Both link modes end in the same write() and read(), which append to ops. Order
 * matters, because each access is interpreted by the state that earlier ones left.
 */
#include "tests/support/card_decoder.h"

#include <cstdio>
#include <utility>

namespace test {

namespace {

// Printer-port control values whose strobes the card acts on.
constexpr uint8_t ctl_address_strobe = 0x09;
constexpr uint8_t ctl_data_strobe = 0x03;
constexpr uint8_t ctl_read_low = 0x02;
constexpr uint8_t ctl_read_high = 0x06;

}  // namespace

std::ostream& operator<<(std::ostream& os, const CardOp& op)
{
    char text[64];
    if (op.kind == CardOp::reg_write)
        std::snprintf(text, sizeof text, "reg%u <- 0x%02x", op.reg, op.value);
    else
        std::snprintf(text, sizeof text, "%s 0x%04x 0x%02x mode 0x%02x", op.kind == CardOp::cart_write ? "write" : "read",
                      op.address, op.value, op.mode);
    return os << text;
}

void CardDecoder::feed(const Access& a)
{
    // The cast wraps ports below the base to large offsets, which match no case and are ignored.
    uint16_t offset = static_cast<uint16_t>(a.address - base_);
    if (a.write) {
        switch (offset) {
        case 0: latch_ = a.value; break;
        case 2: control(a.value); break;
        case 3: selected_ = a.value; break;
        case 4: write(a.value); break;
        default: break;
        }
    } else if (offset == 4) {
        read(a.value);
    } else if (offset == 1 && control_ == ctl_read_low) {
        low_status_ = a.value;
    } else if (offset == 1 && control_ == ctl_read_high) {
        // The card shows data bits 0-3, then 4-7, on status bits 3-6.
        read(static_cast<uint8_t>(((low_status_ >> 3) & 0x0F) | ((a.value << 1) & 0xF0)));
    }
}

CardRegisters CardDecoder::registers() const { return {selected_, regs_[2], address(), control_}; }

void CardDecoder::control(uint8_t value)
{
    // Only a change to the strobe value counts, so writing 0x09 twice in a row selects once. The
    // latch must already hold the index at that moment.
    if (value == ctl_address_strobe && control_ != ctl_address_strobe) selected_ = latch_;
    if (value == ctl_data_strobe && control_ != ctl_data_strobe) write(latch_);
    control_ = value;
}

// Modes 0x81 and 0x83 advance the low address byte after each cycle.
void CardDecoder::advance()
{
    // The low byte wraps without a carry: 0x12FF is followed by 0x1200.
    if (regs_[2] & 1) regs_[0] = static_cast<uint8_t>(regs_[0] + 1);
}

void CardDecoder::write(uint8_t value)
{
    if (selected_ < 3) {
        regs_[selected_] = value;
        ops.push_back({CardOp::reg_write, selected_, 0, value, 0});
    } else {
        ops.push_back({CardOp::cart_write, 3, address(), value, regs_[2]});
        advance();
    }
}

void CardDecoder::read(uint8_t value)
{
    // Reads of registers 0-2 leave no operation and do not advance the address.
    if (selected_ != 3) return;
    ops.push_back({CardOp::cart_read, 3, address(), value, regs_[2]});
    advance();
}

std::vector<CardOp> decode_card(const std::vector<Access>& accesses, uint16_t base, CardRegisters* end)
{
    CardDecoder decoder(base);
    for (const Access& a : accesses) decoder.feed(a);
    if (end) *end = decoder.registers();
    // A member is not moved implicitly on return, so std::move avoids copying the whole list.
    return std::move(decoder.ops);
}

}  // namespace test
