/*
 * Drives the card through its printer-port protocol and decodes recorded accesses back into card
 * operations. Pc builds cartridge and flash cycles from select(), write() and read(), which are
 * the places where SPP and EPP differ, and sends them to a Port, either the caller's or a wrapper
 * around the simulated machine. Recorded traces are parsed into accesses, which replay() repeats
 * on a machine, same_accesses() compares with expected steps and CardDecoder interprets. The
 * decoder uses the same register offsets, strobe values and nibble layout as Pc.
 */
#include "tests/support/card_protocol.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "sim/hardware/machine.h"

namespace test {

namespace {

// The port's registers, from its base.
constexpr unsigned data_reg = 0;
constexpr unsigned status_reg = 1;
constexpr unsigned control_reg = 2;
constexpr unsigned epp_address_reg = 3;
constexpr unsigned epp_data_reg = 4;

// Control register values. Bits 0, 1 and 3 are inverted at the connector;
// the card reads bit 0 as nWrite, bit 1 as the data strobe, bit 2 as nInit
// and bit 3 as the address strobe.
constexpr uint8_t ctl_read = 0x00;
constexpr uint8_t ctl_write = 0x01;
constexpr uint8_t ctl_read_low = 0x02;
constexpr uint8_t ctl_data_strobe = 0x03;
constexpr uint8_t ctl_read_high = 0x06;
constexpr uint8_t ctl_addr_strobe = 0x09;
constexpr uint8_t status_clear_timeout = 0x01;

// The card shows data bits 0-3, then 4-7, on status bits 3-6.
uint8_t spp_byte(uint8_t low_status, uint8_t high_status)
{
    // For 0xA5 the low nibble 5 arrives as status 0x28 and the high nibble A as 0x50: 0x28 >> 3
    // gives 0x05, 0x50 << 1 gives 0xA0. The masks drop the status bits that carry no data.
    return static_cast<uint8_t>(((low_status >> 3) & 0x0F) | ((high_status << 1) & 0xF0));
}

// Lets Pc drive a simulated machine through the Port interface. It keeps only a reference, so the
// machine must outlive it.
class MachinePort final : public Port {
public:
    explicit MachinePort(sim::Machine& machine) : m_(machine) {}
    uint8_t in(uint16_t address) override { return m_.in(address); }
    void out(uint16_t address, uint8_t value) override { m_.out(address, value); }

private:
    sim::Machine& m_;
};

}  // namespace

// ---- Port accesses ---------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const Access& a)
{
    char text[32];
    // parse_trace() compares its input with this exact text, so a change to the format also
    // changes which trace lines are accepted.
    std::snprintf(text, sizeof text, "%s 0x%04x 0x%02x", a.write ? "out" : "in", a.address, a.value);
    return os << text;
}

bool parse_trace(const std::string& text, std::vector<Access>& accesses, std::string& error)
{
    std::istringstream lines(text);
    unsigned number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        char kind[4] = {};
        unsigned address = 0;
        unsigned value = 0;
        // The field width 3 matches the size of kind with its terminator. The range checks come
        // before the narrowed values can be stored.
        bool read = std::sscanf(line.c_str(), "%3s 0x%x 0x%x", kind, &address, &value) == 3 &&
                    address <= 0xFFFF && value <= 0xFF &&
                    (std::string(kind) == "out" || std::string(kind) == "in");
        Access a{std::string(kind) == "out", static_cast<uint16_t>(address), static_cast<uint8_t>(value)};
        std::ostringstream again;
        again << a;
        // Formatting the access again and comparing enforces the exact form: "out 0x37a 0x1" scans
        // correctly but is refused, because it would be written "out 0x037a 0x01". Trailing text
        // and blank lines fail as well. Accesses from earlier lines remain in the vector.
        if (!read || again.str() != line) {
            error = "trace line " + std::to_string(number) + " is not an access: \"" + line + "\"";
            return false;
        }
        accesses.push_back(a);
    }
    return true;
}

// Stops at the first read that differs; by then the machine has already taken all accesses before
// it. The reported number counts from 1, so for a parsed trace it is also the line number.
testing::AssertionResult replay(const std::vector<Access>& accesses, sim::Machine& machine)
{
    for (size_t n = 0; n < accesses.size(); ++n) {
        const Access& a = accesses[n];
        if (a.write) {
            machine.out(a.address, a.value);
            continue;
        }
        const uint8_t value = machine.in(a.address);
        if (value != a.value) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02x", value);
            return testing::AssertionFailure() << "access " << n + 1 << " (" << a << ") reads " << shown;
        }
    }
    return testing::AssertionSuccess();
}

// ---- The PC's side ---------------------------------------------------------

Link link_of(uint8_t port_type) { return port_type ? Link::spp : Link::epp; }
// Gives 1 for SPP, so another nonzero port type passed through link_of() comes back as 1.
uint8_t port_type_of(Link link) { return link == Link::spp ? 1 : 0; }
const char* link_name(Link link) { return link == Link::spp ? "SPP" : "EPP"; }
void PrintTo(Link link, std::ostream* os) { *os << link_name(link); }

Pc::Pc(Port& port, Link link, uint16_t base) : port_(&port), link_(link), base_(base) {}

// own_ is declared before port_ and is therefore initialised first, which makes own_.get() valid
// here.
Pc::Pc(sim::Machine& machine, Link link, uint16_t base)
    : own_(std::make_unique<MachinePort>(machine)), port_(own_.get()), link_(link), base_(base)
{
}

void Pc::data(uint8_t v) { port_->out(at(data_reg), v); }
void Pc::control(uint8_t v) { port_->out(at(control_reg), v); }
uint8_t Pc::status() { return port_->in(at(status_reg)); }
void Pc::clear_timeout() { port_->out(at(status_reg), status_clear_timeout); }

void Pc::select(uint8_t index)
{
    if (link_ == Link::epp) {
        port_->out(at(epp_address_reg), index);
        return;
    }
    // Write direction is set before the index goes onto the data lines, since a preceding read
    // leaves the port in read direction. The last step ends the strobe, so the next one is a new
    // edge.
    control(ctl_write);
    data(index);
    control(ctl_addr_strobe);
    control(ctl_write);
}

void Pc::write(uint8_t value)
{
    if (link_ == Link::epp) {
        port_->out(at(epp_data_reg), value);
        return;
    }
    // Sets no direction first: in SPP mode it relies on select() having left the port in write
    // direction. The byte must be on the data lines before the strobe starts.
    data(value);
    control(ctl_data_strobe);
    control(ctl_write);
}

uint8_t Pc::read()
{
    control(ctl_read);
    return read_cycle();
}

uint8_t Pc::read_cycle()
{
    if (link_ == Link::epp) return port_->in(at(epp_data_reg));
    control(ctl_read_low);
    const uint8_t low = status();
    control(ctl_read_high);
    const uint8_t high = status();
    // Ends in the read direction it started from, so further read cycles can follow without
    // another setup.
    control(ctl_read);
    return spp_byte(low, high);
}

void Pc::set(uint8_t index, uint8_t value)
{
    select(index);
    write(value);
}

uint8_t Pc::get(uint8_t index)
{
    select(index);
    return read();
}

// The low byte goes to register 0 and the high byte to register 1: 0x2000 writes 0x00, then 0x20.
// Register 1 stays selected afterwards.
void Pc::address(uint16_t a)
{
    set(0, static_cast<uint8_t>(a));
    set(1, static_cast<uint8_t>(a >> 8));
}

uint8_t Pc::cart_read(uint16_t a)
{
    set(2, 0x80);
    address(a);
    // address() leaves register 1 selected, so register 3 must be chosen before the read. Mode
    // 0x80 has bit 0 clear, so the address stays put and again() reads the same byte.
    select(3);
    return read();
}

void Pc::cart_write(uint16_t a, uint8_t v)
{
    set(2, 0x80);
    address(a);
    set(3, v);
}

// Mode 0x82 is held for just this one write and then set back to 0x80, so later cycles do not run
// in flash write mode.
void Pc::flash_cycle(uint16_t a, uint8_t v)
{
    set(2, 0x82);
    address(a);
    set(3, v);
    set(2, 0x80);
}

uint16_t Pc::window(uint32_t flash_address)
{
    // Banks are 16 KB. Address 0x1C005 is bank 7, offset 0x0005, and appears at 0x4005; 0x2AAA
    // lies in bank 0 and keeps its address.
    uint32_t bank = flash_address >> 14;
    return static_cast<uint16_t>((bank == 0 ? 0x0000 : 0x4000) | (flash_address & 0x3FFF));
}

void Pc::flash_write(uint32_t flash_address, uint8_t v)
{
    // The bank number must be written to the mapper before the cycle, because window() keeps only
    // the offset for banks above 0. The cast limits it to 255.
    cart_write(0x2000, static_cast<uint8_t>(flash_address >> 14));
    flash_cycle(window(flash_address), v);
}

uint8_t Pc::flash_read(uint32_t flash_address)
{
    cart_write(0x2000, static_cast<uint8_t>(flash_address >> 14));
    return cart_read(window(flash_address));
}

// ---- Expected sequences ----------------------------------------------------

testing::AssertionResult same_accesses(const std::vector<Access>& actual, const std::vector<Step>& expected)
{
    size_t n = 0;
    // Stops at the first difference or at the end of the shorter list. n equals both sizes only
    // when everything matched, so a missing or extra access at the end also fails.
    for (; n < actual.size() && n < expected.size(); n++) {
        const Access& a = actual[n];
        const Step& e = expected[n];
        if (a.write != e.write || a.address != e.address || (!e.any && a.value != e.value)) break;
    }
    if (n == actual.size() && n == expected.size()) return testing::AssertionSuccess();
    std::ostringstream text;
    text << actual.size() << " accesses, " << expected.size() << " expected; first difference at " << n
         << ":";
    // Shows up to three accesses before the difference, then the differing one and two after it;
    // for n = 5 these are entries 2 to 7. Near the start the range begins at 0 instead of wrapping
    // below it.
    for (size_t k = n >= 3 ? n - 3 : 0; k < n + 3 && (k < actual.size() || k < expected.size()); k++) {
        text << "\n  [" << k << "] got ";
        if (k < actual.size())
            text << actual[k];
        else
            text << "(none)";
        text << ", expected ";
        if (k < expected.size()) {
            const Step& e = expected[k];
            text << Access{e.write, e.address, e.value};
            if (e.any) text << " (any value)";
        } else {
            text << "(none)";
        }
    }
    return testing::AssertionFailure() << text.str();
}

// ---- The card's view of a run ----------------------------------------------

std::ostream& operator<<(std::ostream& os, const CardOp& op)
{
    char text[64];
    if (op.kind == CardOp::reg_write)
        std::snprintf(text, sizeof text, "reg%u <- 0x%02x", op.reg, op.value);
    else
        std::snprintf(text, sizeof text, "%s 0x%04x 0x%02x mode 0x%02x",
                      op.kind == CardOp::cart_write ? "write" : "read", op.address, op.value, op.mode);
    return os << text;
}

void CardDecoder::feed(const Access& a)
{
    // Ports below the base wrap to large offsets and fall through all cases.
    const unsigned offset = static_cast<uint16_t>(a.address - base_);
    if (a.write) {
        switch (offset) {
        case data_reg: latch_ = a.value; break;
        case control_reg: control(a.value); break;
        case epp_address_reg: selected_ = a.value; break;
        case epp_data_reg: write(a.value); break;
        default: break;
        }
    } else if (offset == epp_data_reg) {
        // An EPP data read completes in one access. In SPP mode the low nibble is only stored, and
        // the read is recorded when the high nibble arrives.
        read(a.value);
    } else if (offset == status_reg && control_ == ctl_read_low) {
        low_status_ = a.value;
    } else if (offset == status_reg && control_ == ctl_read_high) {
        read(spp_byte(low_status_, a.value));
    }
}

CardState CardDecoder::state() const { return {selected_, regs_[2], address(), control_}; }

void CardDecoder::control(uint8_t value)
{
    // A strobe acts only when the control value changes to it, so repeating 0x03 writes the latch
    // once. Going back to 0x01 in between allows a second write.
    if (value == ctl_addr_strobe && control_ != ctl_addr_strobe) selected_ = latch_;
    if (value == ctl_data_strobe && control_ != ctl_data_strobe) write(latch_);
    control_ = value;
}

// Modes 0x81 and 0x83 advance the low address byte after each cycle.
void CardDecoder::advance()
{
    // There is no carry into register 1: in mode 0x81, 0x40FF is followed by 0x4000.
    if (regs_[2] & 1) regs_[0] = static_cast<uint8_t>(regs_[0] + 1);
}

void CardDecoder::write(uint8_t value)
{
    if (selected_ < 3) {
        regs_[selected_] = value;
        ops.push_back({CardOp::reg_write, selected_, 0, value, 0});
    } else {
        // The address and mode are recorded before advance(), so the operation shows where the
        // cycle took place and not the next address.
        ops.push_back({CardOp::cart_write, 3, address(), value, regs_[2]});
        advance();
    }
}

void CardDecoder::read(uint8_t value)
{
    // Reading back registers 0-2, as Pc::get() can, is not a cartridge cycle: it is not recorded
    // and leaves the address alone.
    if (selected_ != 3) return;
    ops.push_back({CardOp::cart_read, 3, address(), value, regs_[2]});
    advance();
}

std::vector<CardOp> decode_card(const std::vector<Access>& accesses, uint16_t base, CardState* end)
{
    CardDecoder decoder(base);
    for (const Access& a : accesses) decoder.feed(a);
    if (end) *end = decoder.state();
    // ops is a member of a local object, so without std::move the return would copy it.
    return std::move(decoder.ops);
}

}  // namespace test
