#include "sim/hardware/printer_port.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

constexpr uint8_t status_fixed = 0x06;       // bits 1-2
constexpr uint8_t status_lines_high = 0x78;  // bits 3-6 pulled up
constexpr uint8_t status_ack = 0x40;
constexpr uint8_t control_lines = 0x0F;
constexpr uint8_t control_irq = 0x10;
constexpr uint8_t control_reverse = 0x20;

}  // namespace

std::string port_cycles_text(const std::vector<PortCycle>& cycles)
{
    std::string text;
    text.reserve(cycles.size() * 13);
    for (const PortCycle& c : cycles) {
        char line[16];
        std::snprintf(line, sizeof line, "0x%03x %c %02x\n", static_cast<unsigned>(c.base + c.reg),
                      c.write ? 'w' : 'r', static_cast<unsigned>(c.value));
        text += line;
    }
    return text;
}

PrinterPort::PrinterPort(const Port& port, Card* card, ErrorLog& errors, Clock& clock)
    : base_(port.base),
      spp_(port.spp),
      kind_(port_chip_kind(port.epp ? port.chip : PortChip::spp)),
      version_(port.epp_version),
      wide_(port.epp_wide),
      irq_(port.irq != 0),
      holder_(port.holder),
      lp_busy_seconds_(port.lp_busy_seconds),
      pnp_(port.pnp),
      dma_(port.dma),
      clear_(port.timeout_clear),
      sticky_(port.timeout_sticky),
      ecr_address_(static_cast<uint16_t>((port.ecp_base != 0 ? port.ecp_base : port.base + ecp_offset) + 2)),
      card_(card),
      errors_(errors),
      clock_(clock)
{
}

uint8_t PrinterPort::in(unsigned reg)
{
    switch (reg) {
    case 0: return data_;
    case 1: return status();
    case 2: return static_cast<uint8_t>(control_ | 0xC0);
    default: return epp_read(reg);
    }
}

void PrinterPort::out(unsigned reg, uint8_t value)
{
    switch (reg) {
    case 0: data_ = value; break;
    case 1: status_write(value); break;
    case 2: control_write(static_cast<uint8_t>(value & control_writable()), nullptr); break;
    default: epp_write(reg, value); break;
    }
}

uint8_t PrinterPort::read(unsigned reg)
{
    const uint8_t value = cycle_read(reg);
    if (cycles_ != nullptr)
        cycles_->push_back({.base = base_, .reg = static_cast<uint8_t>(reg), .write = false, .value = value});
    return value;
}

void PrinterPort::write(unsigned reg, uint8_t value, const char* kernel_step)
{
    if (cycles_ != nullptr)
        cycles_->push_back({.base = base_, .reg = static_cast<uint8_t>(reg), .write = true, .value = value});
    cycle_write(reg, value, kernel_step);
}

uint8_t PrinterPort::cycle_read(unsigned reg)
{
    switch (reg) {
    case 0: return (control_ & control_reverse) != 0 ? lines_in() : data_;
    case 1: return status();
    case 2: return static_cast<uint8_t>(control_ | 0xC0);
    default: return epp_registers() ? epp_read(reg) : 0xFF;
    }
}

void PrinterPort::cycle_write(unsigned reg, uint8_t value, const char* kernel_step)
{
    switch (reg) {
    case 0: data_ = value; break;
    case 1: status_write(value); break;
    case 2: control_write(static_cast<uint8_t>(value & control_writable()), kernel_step); break;
    default:
        if (epp_registers()) epp_write(reg, value);
        break;
    }
}

uint32_t PrinterPort::read32(unsigned reg)
{
    uint32_t value = 0;
    for (unsigned n = 0; n < 4; ++n) {
        const uint8_t byte = n == 0 || wide_ ? read(reg) : 0xFF;
        value |= static_cast<uint32_t>(byte) << (8 * n);
    }
    return value;
}

void PrinterPort::write32(unsigned reg, uint32_t value)
{
    for (unsigned n = 0; n < 4; ++n)
        if (n == 0 || wide_) write(reg, static_cast<uint8_t>(value >> (8 * n)));
}

uint8_t PrinterPort::status()
{
    uint8_t lines = (card_ != nullptr && spp_) ? card_->status_lines() : status_lines_high;
    uint8_t value = static_cast<uint8_t>(lines | status_fixed | (timeout_ ? 0x01 : 0x00));
    if (clear_ == TimeoutClear::status_read) timeout_ = false;
    return value;
}

void PrinterPort::status_write(uint8_t value)
{
    bool one = (value & 0x01) != 0;
    if ((clear_ == TimeoutClear::write_one && one) || (clear_ == TimeoutClear::write_zero && !one))
        timeout_ = false;
}

// The data lines as the card sees them: the latch, unless the lines are
// turned round, when nothing drives them.
uint8_t PrinterPort::data_lines() const { return (control_ & control_reverse) != 0 ? 0xFF : data_; }

// The data lines turned round, as the PC reads them: what the card drives
// during a read strobe, else floating.
uint8_t PrinterPort::lines_in() const
{
    uint8_t value = 0xFF;
    if (card_ != nullptr && spp_ && card_->drives_data(value)) return value;
    return 0xFF;
}

bool PrinterPort::ack_line() const
{
    uint8_t lines = (card_ != nullptr && spp_) ? card_->status_lines() : status_lines_high;
    return (lines & status_ack) != 0;
}

void PrinterPort::control_write(uint8_t value, const char* kernel_step)
{
    bool ack_before = ack_line();
    control_ = value;
    if (card_ != nullptr && spp_) {
        bool acted = card_->lines(static_cast<uint8_t>(control_ & control_lines), data_lines());
        if (acted && kernel_step != nullptr)
            errors_.add(
                "control 0x%02x at 0x%04x: the kernel's %s makes a strobe that the card takes as a cycle",
                static_cast<unsigned>(value), static_cast<unsigned>(base_ + 2), kernel_step);
    }
    if (irq_ && (control_ & control_irq) != 0 && !ack_before && ack_line()) {
        ++interrupts_;
        clock_.interrupt();
    }
}

// The chip's EPP registers answer: a pure EPP chip, or an ECP chip whose
// ECR selects EPP mode.
bool PrinterPort::epp_registers() const
{
    if (!kind_.epp) return false;
    return !kind_.ecr || (ecr_ & ecr_mode_mask) == ecr_mode_epp;
}

// A 1.7 chip with its data lines forward makes no read cycle: the read
// gives what the PC itself drives on the lines, the data latch.
uint8_t PrinterPort::epp_read(unsigned reg)
{
    if (version_ == EppVersion::v1_7 && kind_.epp && (control_ & control_reverse) == 0) return data_;
    if (!epp_cycle(reg, false) || !epp_read_direction(reg)) return 0xFF;
    return reg == 3 ? card_->epp_address_read() : card_->epp_data_read();
}

// A 1.7 chip whose data lines are turned round makes the write cycle with
// nothing driving them.
void PrinterPort::epp_write(unsigned reg, uint8_t value)
{
    if (!epp_cycle(reg, true)) return;
    if (version_ == EppVersion::v1_7 && (control_ & control_reverse) != 0) value = 0xFF;
    if (reg == 3)
        card_->epp_address_write(value);
    else
        card_->epp_data_write(value);
}

// The EPP hardware drives nWrite high for a read cycle only while control
// bit 0 leaves the line to it: with the bit set, software holds nWrite low
// and the card sees a write strobe, so nothing drives the data lines.
bool PrinterPort::epp_read_direction(unsigned reg)
{
    if ((control_ & 0x01) == 0) return true;
    errors_.add(
        "in 0x%04x: EPP read cycle while control bit 0 holds nWrite low (control 0x%02x): "
        "write 0x00 to the control register first",
        static_cast<unsigned>(base_ + reg), static_cast<unsigned>(control_));
    return false;
}

// Whether an EPP cycle at base + reg reaches a card. A cycle that nobody
// acknowledges ends in the port's time-out; on a sticky chip a time-out
// not yet cleared stops the cycle before it starts.
bool PrinterPort::epp_cycle(unsigned reg, bool write)
{
    if (base_ == 0x3BC) {
        errors_.add("%s 0x%04x: the printer port at 0x3bc has no EPP %s register", write ? "out" : "in",
                    static_cast<unsigned>(base_ + reg), reg == 3 ? "address" : "data");
        return false;
    }
    if (timeout_ && sticky_) return false;
    if (!kind_.epp || card_ == nullptr || card_->holds_nwait()) {
        timeout_ = true;
        clock_.epp_timeout();
        return false;
    }
    if (!card_->handshakes()) {
        timeout_ = true;
        clock_.epp_timeout();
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
