// The Tolvar card's protocol on the printer port, as the tests know it,
// written from the card's and the port's stated behaviour and never from
// the link's code: the port accesses, the card cycles the PC makes of them
// in each link mode (to drive the simulator), the comparison of a run with
// an expected sequence, and the card's view of a recorded run or trace
// (register writes and cartridge cycles).
//
// SPP mode drives the card through the data and control registers and
// reads a byte in two nibbles on status bits 3-6; EPP mode makes each cycle
// one access of the port's EPP address register (base + 3) or EPP data
// register (base + 4).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sim {
class Machine;
}

namespace test {

// ---- Port accesses ---------------------------------------------------------

struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access&) const = default;
};

inline Access out(uint16_t address, uint8_t value) { return {true, address, value}; }
inline Access in(uint16_t address, uint8_t value) { return {false, address, value}; }
// As a KFL14_TRACE line shows it: "out 0x037a 0x01", "in 0x0379 0x78".
std::ostream& operator<<(std::ostream& os, const Access& a);

// The accesses of a KFL14_TRACE file, one line each. At a line that is not
// exactly such a line: false, with its number and text in error.
bool parse_trace(const std::string& text, std::vector<Access>& accesses, std::string& error);

// Makes the accesses on machine in their order; each read must give the
// value recorded.
testing::AssertionResult replay(const std::vector<Access>& accesses, sim::Machine& machine);

// ---- The PC's side ---------------------------------------------------------

enum class Link : uint8_t { spp, epp };
// The link's port_type: 0 is EPP, anything else SPP.
Link link_of(uint8_t port_type);
uint8_t port_type_of(Link link);
const char* link_name(Link link);  // "SPP", "EPP"
void PrintTo(Link link, std::ostream* os);

// Where the accesses of a Pc go.
class Port {
public:
    virtual ~Port() = default;
    virtual uint8_t in(uint16_t address) = 0;
    virtual void out(uint16_t address, uint8_t value) = 0;
};

// The card's cycles as the PC makes them on the port at base in one link
// mode, and the cartridge cycles built from them.
class Pc {
public:
    Pc(Port& port, Link link, uint16_t base = 0x378);
    Pc(sim::Machine& machine, Link link, uint16_t base = 0x378);

    Link link() const { return link_; }
    uint16_t base() const { return base_; }

    // The port's registers.
    void data(uint8_t v);
    void control(uint8_t v);
    uint8_t status();
    void clear_timeout();  // a 1 to status bit 0 clears the EPP time-out

    // One card cycle each. SPP: the register index on the data lines with
    // the address strobe, a byte with the data strobe, both in write
    // direction; EPP: one EPP address or data cycle, whose direction the
    // port hardware drives.
    void select(uint8_t index);
    void write(uint8_t value);
    // Read direction, then read_cycle.
    uint8_t read();
    // SPP: the read strobe with nInit low shows bits 0-3, with nInit high
    // bits 4-7, then the strobe ends; EPP: one EPP data read. The port must
    // be in read direction already.
    uint8_t read_cycle();

    void set(uint8_t index, uint8_t value);
    uint8_t get(uint8_t index);
    void address(uint16_t a);  // card registers 0 and 1

    // Cartridge cycles in mode 0x80, and the flash write cycle (mode 0x82).
    uint8_t cart_read(uint16_t a);
    void cart_write(uint16_t a, uint8_t v);
    void flash_cycle(uint16_t a, uint8_t v);

    // The flash chip by flash byte address, through the flash cartridge's
    // mapper: bank 0 in the lower window, any other in the upper one.
    static uint16_t window(uint32_t flash_address);
    void flash_write(uint32_t flash_address, uint8_t v);
    uint8_t flash_read(uint32_t flash_address);
    // Reads again at the address the card holds (register 3 selected).
    uint8_t again() { return read(); }

private:
    uint16_t at(unsigned offset) const { return static_cast<uint16_t>(base_ + offset); }

    std::unique_ptr<Port> own_;
    Port* port_;
    Link link_;
    uint16_t base_;
};

// ---- Expected sequences ----------------------------------------------------

// One expected access (the golden traces of tests/support/golden_trace.h); a read's value is left open unless `any` is false.
struct Step {
    bool write;
    uint16_t address;
    uint8_t value;
    bool any;
};

// actual equals expected, access by access; else where they first differ,
// with the accesses around it.
testing::AssertionResult same_accesses(const std::vector<Access>& actual, const std::vector<Step>& expected);

// ---- The card's view of a run ----------------------------------------------

// A write to card register 0, 1 or 2, or a cartridge cycle through
// register 3 at the address the card held, in its mode.
struct CardOp {
    enum Kind : uint8_t { reg_write, cart_write, cart_read } kind;
    uint8_t reg;       // reg_write: register index
    uint16_t address;  // cartridge cycles
    uint8_t value;
    uint8_t mode;  // cartridge cycles: mode register at the time
    bool operator==(const CardOp&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CardOp& op);

inline CardOp reg_op(uint8_t reg, uint8_t value) { return {CardOp::reg_write, reg, 0, value, 0}; }
inline CardOp write_op(uint16_t address, uint8_t value, uint8_t mode = 0x80)
{
    return {CardOp::cart_write, 3, address, value, mode};
}
inline CardOp read_op(uint16_t address, uint8_t value, uint8_t mode = 0x80)
{
    return {CardOp::cart_read, 3, address, value, mode};
}

// The card after the last decoded access, and the last value written to
// the port's control register.
struct CardState {
    uint8_t selected = 0;
    uint8_t mode = 0;
    uint16_t address = 0;
    uint8_t control = 0;
};

// Both link modes are understood at once.
class CardDecoder {
public:
    explicit CardDecoder(uint16_t base) : base_(base) {}

    void feed(const Access& a);
    CardState state() const;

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

// Decodes accesses made through the port at base; end, if given, receives
// the card's state after the last access.
std::vector<CardOp> decode_card(const std::vector<Access>& accesses, uint16_t base, CardState* end = nullptr);

}  // namespace test
