// A model of the PC's printer ports, the Tolvar card and the cartridge in
// it, written from the hardware's stated behaviour. The storage (flash or
// ROM contents, SRAM contents) is owned by the caller: a bench maps its
// files, a test passes vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/hardware/config.h"
#include "sim/hardware/inspection.h"
#include "sim/hardware/rtc.h"

namespace sim {

class CartridgeBus;
class Clock;
class ErrorLog;
class PrinterPort;

struct Counters {
    uint64_t in = 0;
    uint64_t out = 0;
};

class Machine {
public:
    // rom holds config.rom_size bytes, sram config.sram_size bytes. other:
    // a cartridge of another model on the card's bus in place of the one
    // that config describes (its ROM and SRAM are then left alone); it must
    // outlive the machine.
    Machine(const Config& config, std::span<uint8_t> rom, std::span<uint8_t> sram,
            CartridgeBus* other = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // One port access by the PC.
    uint8_t in(uint16_t address);
    void out(uint16_t address, uint8_t value);

    // Word n (0 or 1) of the printer-port table.
    uint16_t port_word(unsigned n) const;

    // For the models of the kernel's port drivers, which reach the ports'
    // registers as port cycles: port n of the table, and the log they add
    // their own misuse to.
    PrinterPort& printer_port(unsigned n);
    size_t printer_ports() const;
    ErrorLog& error_log();
    // Whether the kernel is built with its FIFO support (Config::kernel_fifo).
    bool kernel_fifo() const;
    // The settings the machine was made with (the kernel's build and the
    // other programs of the bench included).
    const Config& config() const;
    // The bench's time (sim/hardware/clock.h); the kernel models add their counters.
    Clock& clock();
    // Counts one logical port access made through such a model, as in()
    // and out() count theirs (the card_dies_after fault counts them too).
    void count_access(bool write);
    // Whether the port at base has its EPP time-out flag set.
    bool epp_timed_out(uint16_t base) const;

    const Counters& counters() const;
    // Hardware misuse seen so far, one line each (for example an EPP
    // register access on a port at 0x3BC, which has none).
    const std::vector<std::string>& errors() const;

    // The volatile state that a powered card and cartridge keep between
    // runs (card registers, port latches, mapper registers, chip mode), as
    // text. load_state returns false, and changes nothing, on text it does
    // not understand, including the state of another port table or another
    // kind of cartridge. Time passes between runs: after a load, a page
    // load in progress has been programmed and a busy chip has finished
    // (unless it never does).
    std::string save_state() const;
    bool load_state(const std::string& text);

    // Inspection for tests and tools; none of these is a port access and
    // none changes anything.
    CardRegisters card_registers() const;
    uint8_t control_latch(unsigned n) const;  // port n's control register
    uint32_t lower_rom_bank() const;          // ROM bank shown at 0x0000-0x3FFF
    uint32_t upper_rom_bank() const;          // ROM bank shown at 0x4000-0x7FFF
    uint32_t sram_bank() const;               // SRAM bank shown at 0xA000-0xBFFF
    bool sram_readable() const;
    bool sram_writable() const;
    ChipMode chip_mode() const;
    // The longest pause between two bytes of a page load so far, in the
    // bench's time; 0 without such a load or on a chip without a window.
    uint64_t longest_load_gap_ns() const;
    bool chip_protection() const;  // Winbond software data protection
    // The MBC3's clock as it runs now (nullopt on another mapper), and
    // setting it, running from now: not port accesses.
    std::optional<RtcTime> clock_time() const;
    void set_clock(const RtcTime& time);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
