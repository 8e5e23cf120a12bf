// A model of the PC's printer ports, the Tolvar card and the cartridge in
// it, written from the hardware's stated behaviour. The storage (flash or
// ROM contents, SRAM contents) is owned by the caller: a bench maps its
// files, a test passes vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/port_chip.h"

namespace sim {

class ErrorLog;
class PrinterPort;

enum class Flash : uint8_t { none, win4, mx16 };
enum class Mapper : uint8_t { flash, none, mbc1, mbc3, mbc5, camera };

// One entry of the printer-port table and what the port hardware can do.
struct Port {
    uint16_t base = 0x378;
    bool spp = true;  // software-driven cycles on data/control/status work
    bool epp = true;  // EPP is enabled (BIOS set-up); false: the chip works as an spp chip
    PortChip chip = PortChip::ecp_epp;
    uint16_t ecp_base = 0;  // the ECP high base; 0: base + 0x400
    bool irq = false;       // the kernel drives the port with an interrupt
    TimeoutClear timeout_clear = TimeoutClear::write_one;
    bool timeout_sticky = false;  // a set time-out flag stops every EPP cycle until cleared
};

// Faults a bench can be set to. A negative number means "off".
struct Faults {
    // Programming: the unit (Winbond 256-byte page or Macronix 128-byte half
    // page, numbered by flash byte address / unit size) that reads back
    // wrong for its first bad_page_attempts programming attempts; a
    // negative count: always.
    int64_t bad_page = -1;
    int32_t bad_page_attempts = 1;
    bool mx_program_fail = false;  // status register reports a program failure
    bool mx_erase_fail = false;    // status register reports an erase failure
    bool busy_forever = false;     // an operation started never completes
    bool da_without_46 = false;    // the Winbond chip answers 0xDA at 0, but not 0x46 at 1
    int64_t flaky_rom_byte = -1;   // ROM/flash byte offset that reads differently on alternate reads
    bool sram_bank_stuck = false;  // the SRAM bank register never switches: all banks share one
    int64_t card_dies_after = -1;  // after this many port accesses the card stops answering
};

struct Config {
    std::vector<Port> ports{Port{}};  // the printer-port table: 0, 1 or 2 entries
    unsigned card_port = 1;           // 1-based position in the table; 0: no card
    Flash flash = Flash::mx16;
    Mapper mapper = Mapper::flash;
    uint32_t rom_size = 2 * 1024 * 1024;  // flash capacity, or the mask ROM's size
    uint32_t sram_size = 128 * 1024;      // 0, 8K, 32K or 128K
    uint32_t program_busy_reads = 4;      // reads a page program stays busy for
    uint32_t erase_busy_reads = 16;       // reads a chip erase stays busy for
    Faults faults;
};

struct Counters {
    uint64_t in = 0;
    uint64_t out = 0;
};

// What the flash chip's reads return at the moment.
enum class ChipMode : uint8_t {
    absent,   // no flash chip: reads return the ROM
    array,    // the memory array
    id,       // identification codes
    loading,  // a page load is in progress (or its prefix has been sent)
    busy,     // programming or erasing (toggle bit, or status with bit 7 clear)
    status,   // the Macronix status register
};

// The card's registers as the card holds them.
struct CardRegisters {
    uint8_t index = 0;  // the selected register
    uint8_t address_low = 0;
    uint8_t address_high = 0;
    uint8_t mode = 0;
};

class Machine {
public:
    // rom holds config.rom_size bytes, sram config.sram_size bytes.
    Machine(const Config& config, std::span<uint8_t> rom, std::span<uint8_t> sram);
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
    bool chip_protection() const;  // Winbond software data protection

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
