/*
 * Builds one bench out of printer ports, a card and a cartridge, and routes each port access to
 * the port whose registers cover the address. An access is counted, passed to the clock and
 * checked against the configured card failure before the port sees it, so the failure takes effect
 * on the access that crosses the limit. The kernel-driver models reach the ports directly and
 * report their accesses through a separate counting call. Saving and loading share one walk over
 * ports, card and cartridge; the counters, error log and clock stay outside it.
 */
#include "sim/hardware/machine.h"

#include <limits>

#include "sim/hardware/archive.h"
#include "sim/hardware/card.h"
#include "sim/hardware/cartridge.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/printer_port.h"

namespace sim {

namespace {

constexpr uint64_t state_format = 1;

}  // namespace

// Members are constructed in declaration order: the cartridge takes the error log and the clock,
// the card takes the cartridge, and the ports take the card's address. Moving a member above one
// it refers to would hand out an object not yet constructed.
struct Machine::Impl {
    Impl(const Config& c, std::span<uint8_t> rom, std::span<uint8_t> sram, CartridgeBus* other)
        : config(c),
          cartridge(c, rom, sram, errors, &clock, other),
          card(cartridge, c.card_epp_handshake, c.faults.card_holds_nwait),
          death_at(c.faults.card_dies_after < 0 ? std::numeric_limits<uint64_t>::max()
                                                : static_cast<uint64_t>(c.faults.card_dies_after))
    {
        // Reserving the full size first keeps the vector from moving ports while it fills.
        // card_port counts from 1, so 1 puts the card on ports[0], and 0 leaves every port without
        // a card.
        ports.reserve(c.ports.size());
        for (size_t n = 0; n < c.ports.size(); ++n)
            ports.emplace_back(c.ports[n], n + 1 == c.card_port ? &card : nullptr, errors, clock);
    }

    // The port whose registers include this address, or nullptr.
    PrinterPort* port_at(uint16_t address, unsigned& reg)
    {
        for (PrinterPort& p : ports) {
            // The cast wraps addresses below the base to large offsets, so one comparison checks
            // both ends: with base 0x378, address 0x37A gives 2 and 0x377 gives 0xFFFF.
            reg = static_cast<uint16_t>(address - p.base());
            if (reg < PrinterPort::registers) return &p;
        }
        return nullptr;
    }

    void check_death()
    {
        // With card_dies_after = 3, three accesses are served and the fourth detaches the card
        // first. Resetting the limit to the maximum makes this happen once; a negative setting
        // starts there.
        if (counters.in + counters.out > death_at) [[unlikely]] {
            death_at = std::numeric_limits<uint64_t>::max();
            for (PrinterPort& p : ports) p.detach_card();
        }
    }

    // Walks the whole state; false when a reading archive does not fit
    // this machine.
    bool state(Archive& a)
    {
        uint64_t format = state_format;
        uint64_t count = ports.size();
        a.number("sim.format", format);
        a.number("sim.ports", count);
        // A reading archive has replaced both numbers by now, so a mismatch returns before any
        // port, card or cartridge state is touched.
        if (format != state_format || count != ports.size()) return false;
        for (size_t n = 0; n < ports.size(); ++n) ports[n].state(a, static_cast<unsigned>(n));
        card.state(a);
        cartridge.state(a);
        return a.complete();
    }

    Config config;
    Counters counters;
    ErrorLog errors;
    Clock clock;
    Cartridge cartridge;
    Card card;
    std::vector<PrinterPort> ports;
    uint64_t death_at;
};

bool Machine::kernel_fifo() const { return impl_->config.kernel_fifo; }
const Config& Machine::config() const { return impl_->config; }

Machine::Machine(const Config& config, std::span<uint8_t> rom, std::span<uint8_t> sram, CartridgeBus* other)
    : impl_(std::make_unique<Impl>(config, rom, sram, other))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Machine::~Machine() = default;

uint8_t Machine::in(uint16_t address)
{
    Impl& m = *impl_;
    ++m.counters.in;
    m.clock.direct_access();
    m.check_death();
    unsigned reg = 0;
    if (PrinterPort* p = m.port_at(address, reg)) return p->in(reg);
    m.errors.add("in 0x%04x: no printer-port register at this address", address);
    // An unclaimed address reads as all ones; the access has still been counted.
    return 0xFF;
}

void Machine::out(uint16_t address, uint8_t value)
{
    Impl& m = *impl_;
    ++m.counters.out;
    m.clock.direct_access();
    m.check_death();
    unsigned reg = 0;
    if (PrinterPort* p = m.port_at(address, reg)) {
        p->out(reg, value);
        return;
    }
    m.errors.add("out 0x%04x 0x%02x: no printer-port register at this address", address, value);
}

uint16_t Machine::port_word(unsigned n) const
{
    return n < impl_->config.ports.size() ? impl_->config.ports[n].base : 0;
}

PrinterPort& Machine::printer_port(unsigned n) { return impl_->ports[n]; }

size_t Machine::printer_ports() const { return impl_->ports.size(); }

ErrorLog& Machine::error_log() { return impl_->errors; }

Clock& Machine::clock() { return impl_->clock; }

void Machine::count_access(bool write)
{
    Impl& m = *impl_;
    ++(write ? m.counters.out : m.counters.in);
    m.check_death();
}

bool Machine::epp_timed_out(uint16_t base) const
{
    for (const PrinterPort& p : impl_->ports)
        if (p.base() == base) return p.timed_out();
    return false;
}

const Counters& Machine::counters() const { return impl_->counters; }

const std::vector<std::string>& Machine::errors() const { return impl_->errors.lines(); }

std::string Machine::save_state() const
{
    std::string text;
    Archive a = Archive::writer(text);
    impl_->state(a);
    return text;
}

// Loading is all or nothing: on text it does not understand the machine
// goes back to the state it had. Between two runs real time passes, so
// whatever the chip was doing has finished by the time the state is back.
bool Machine::load_state(const std::string& text)
{
    // The walk fills the live objects as it reads, and a mismatch may show only at the cartridge,
    // after ports and card have changed. This snapshot is what undoes that.
    std::string before = save_state();
    Archive a = Archive::reader(text);
    if (!impl_->state(a)) {
        Archive restore = Archive::reader(before);
        impl_->state(restore);
        return false;
    }
    // Only a successful load settles the chip; after a rejected one, a page load in progress
    // remains in progress.
    impl_->cartridge.settle();
    return true;
}

CardRegisters Machine::card_registers() const { return impl_->card.registers(); }

uint8_t Machine::control_latch(unsigned n) const
{
    return n < impl_->ports.size() ? impl_->ports[n].control() : 0;
}

uint32_t Machine::lower_rom_bank() const { return impl_->cartridge.lower_bank(); }
uint32_t Machine::upper_rom_bank() const { return impl_->cartridge.upper_bank(); }
uint32_t Machine::sram_bank() const { return impl_->cartridge.sram_bank(); }
bool Machine::sram_readable() const { return impl_->cartridge.sram_readable(); }
bool Machine::sram_writable() const { return impl_->cartridge.sram_writable(); }
ChipMode Machine::chip_mode() const { return impl_->cartridge.chip_mode(); }
uint64_t Machine::longest_load_gap_ns() const { return impl_->cartridge.longest_load_gap_ns(); }
bool Machine::chip_protection() const { return impl_->cartridge.chip_protection(); }
std::optional<RtcTime> Machine::clock_time() const { return impl_->cartridge.clock_time(); }
void Machine::set_clock(const RtcTime& time) { impl_->cartridge.set_clock(time); }

}  // namespace sim
