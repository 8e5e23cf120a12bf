// The settings of a simulated setup: the PC's printer-port table, where the
// Tolvar card sits, the cartridge (flash chip or mask ROM, mapper, sizes),
// the chips' busy times and the faults. A bench keeps them in config.toml.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/hardware/port_chip.h"

namespace sim {

// The flash chips, as flash_kinds() describes them. The numbers are part of
// the saved state.
enum class Flash : uint8_t { none, win4, mx16 };
// The mappers, as mapper_kinds() describes them. The numbers are part of the
// saved state.
enum class Mapper : uint8_t { flash, none, mbc1, mbc3, mbc5, camera, mbc2, mbc7 };
// Whose model the cartridge's mapper, ROM and save RAM are: the bench's own,
// or mGBA's (sim/hardware/cartridge_bus.h), which another process runs.
enum class CartridgeModel : uint8_t { bench, mgba };

// The BIOS printer-port table has two words. A port decodes five
// addresses, base to base + 4.
inline constexpr unsigned max_ports = 2;
inline constexpr unsigned port_addresses = 5;
inline constexpr uint16_t port_base_max = 0x10000 - port_addresses;
// The ECR sits at the ECP high base + 2.
inline constexpr uint16_t ecp_base_max = 0x10000 - 3;
// The ISA interrupts a port can have.
inline constexpr uint8_t max_irq = 15;

// The kernel driver other than ppdev that is registered on a port. The
// numbers are those of config.toml's choice.
//   none     no other driver: an exclusive claim is granted
//   lp       lp holds the port and never lets it go (a printer that takes
//            nothing): a shared claim sleeps until a signal
//   lp_idle  lp is loaded and idle: registered, so an exclusive claim fails
//            (ENXIO), but a shared one is granted at once
//   lp_busy  lp prints: it lets the port go after its current write, at
//            Port::lp_busy_seconds from the run's start
enum class Holder : uint8_t { none, lp, lp_idle, lp_busy };

// How the kernel drives EPP on an ECP+EPP chip (Config::kernel_epp_ops).
//   ecpepp  parport_pc_ecpepp_*: the ECR is switched to EPP mode round
//           every call (the kernel's usual choice)
//   plain   parport_pc_epp_*: on x86-64 the check that sends such a chip
//           to the ECP+EPP operations runs only on 32-bit kernels, so a
//           chip whose time-out bit reads clear in PS2 mode gets the pure
//           EPP ones, and its EPP cycles reach nothing (the ECR stays in
//           PS2 mode)
enum class EppOps : uint8_t { ecpepp, plain };

// One entry of the printer-port table and what the port hardware can do.
struct Port {
    uint16_t base = 0x378;
    bool spp = true;  // software-driven cycles on data/control/status work
    bool epp = true;  // EPP is enabled (BIOS set-up); false: the chip works as an spp chip
    PortChip chip = PortChip::ecp_epp;
    uint16_t ecp_base = 0;  // the ECP high base; 0: base + 0x400
    uint8_t irq = 0;        // the interrupt the kernel drives the port with; 0: none
    TimeoutClear timeout_clear = TimeoutClear::write_one;
    bool timeout_sticky = false;  // a set time-out flag stops every EPP cycle until cleared
    EppVersion epp_version = EppVersion::v1_9;
    // A 16- or 32-bit access at the EPP data register reaches the card as
    // byte cycles at base+4..base+7; false: only base+4 is decoded, and
    // the bytes at base+5..base+7 read 0xFF and are lost when written.
    bool epp_wide = true;
    // The other kernel driver on the port (Holder); lp_busy_seconds: how
    // long a busy lp keeps it from the run's start, its current write.
    Holder holder = Holder::none;
    uint16_t lp_busy_seconds = 5;
    // Found through ACPI Plug and Play with one I/O range: the kernel
    // prints no ECP high base (base-addr "888 0"), knows of no ECR, and
    // drives the port with the interrupt given (7 on most machines).
    bool pnp = false;
    // The port has a DMA channel: with the kernel's FIFO in use it lists DMA.
    bool dma = false;
};

// Faults a bench can be set to. A negative number means "off".
struct Faults {
    // Programming: the unit (one page load of the chip, FlashKind::page_size
    // bytes, numbered by flash byte address / unit size) that reads back
    // wrong for its first bad_page_attempts programming attempts; a
    // negative count: always.
    int64_t bad_page = -1;
    int32_t bad_page_attempts = 1;
    bool mx_program_fail = false;   // status register reports a program failure
    bool mx_erase_fail = false;     // status register reports an erase failure
    bool busy_forever = false;      // an operation started never completes
    bool da_without_46 = false;     // the Winbond chip answers 0xDA at 0, but not 0x46 at 1
    int64_t flaky_rom_byte = -1;    // ROM/flash byte offset that reads differently on alternate reads
    int64_t flaky_rom_flips = -1;   // wrong reads of that byte before it reads right for good; -1: never
    bool sram_bank_stuck = false;   // the SRAM bank register never switches: all banks share one
    int64_t card_dies_after = -1;   // after this many port accesses the card stops answering
    bool card_holds_nwait = false;  // the card hangs with nWait low: no EPP strobe is answered
    // The cartridge's contacts. A data line stuck at a level: line * 2 +
    // level (0-15), -1: none. An address line that does not reach the
    // cartridge (0-15), -1: none; the open input reads high. No cartridge in
    // the card: the data lines float, and the card's pull-ups read 0xFF.
    int32_t stuck_data_line = -1;
    int32_t open_address_line = -1;
    bool no_cartridge = false;
    // Two data lines shorted together: low * 8 + high (low < high), -1:
    // none. The line driven low wins, so both read the AND of the two.
    int32_t shorted_data_lines = -1;
};

struct Config {
    std::vector<Port> ports{Port{}};  // the printer-port table: 0, 1 or 2 entries
    // The kernel is built with CONFIG_PARPORT_PC_FIFO (Debian's is not): only
    // then, and on a port with an interrupt, does it list an ECP+EPP chip
    // with ECP.
    bool kernel_fifo = false;
    EppOps kernel_epp_ops = EppOps::ecpepp;
    // parport_pc is loaded at the start of each run through the kernel's
    // models: its probes (SPP, PS/2, EPP, the IEEE 1284 daisy chain and
    // device ID) reach the card before kfl14 does.
    bool kernel_load_probes = false;
    // Another program sleeps in PPCLAIM of some port for this many seconds
    // from the run's start, holding ppdev's one lock: every ppdev call of
    // the run waits for it, uninterruptibly. 0: none.
    uint32_t ppdev_claim_sleeper = 0;
    // The card drives nWait (status bit 7, busy) in EPP cycles. Without,
    // every hardware EPP cycle ends in the port's time-out with the data
    // moved all the same, and the kernel's software handshake never ends.
    bool card_epp_handshake = true;
    unsigned card_port = 1;  // 1-based position in the table; 0: no card
    Flash flash = Flash::mx16;
    Mapper mapper = Mapper::flash;
    CartridgeModel cartridge = CartridgeModel::bench;
    uint32_t rom_size = 2 * 1024 * 1024;  // flash capacity, or the mask ROM's size
    uint32_t sram_size =
        128 * 1024;  // 0, 2K, 8K, 32K, 64K or 128K; the MBC2's own 512 cells, the MBC7's 256-byte EEPROM
    uint32_t program_busy_reads = 4;  // reads a page program stays busy for
    uint32_t erase_busy_reads = 16;   // reads a chip erase stays busy for
    Faults faults;
};

}  // namespace sim
