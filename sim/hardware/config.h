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

// The BIOS printer-port table has two words. A port decodes five
// addresses, base to base + 4.
inline constexpr unsigned max_ports = 2;
inline constexpr unsigned port_addresses = 5;
inline constexpr uint16_t port_base_max = 0x10000 - port_addresses;
// The ECR sits at the ECP high base + 2.
inline constexpr uint16_t ecp_base_max = 0x10000 - 3;
// The ISA interrupts a port can have.
inline constexpr uint8_t max_irq = 15;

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
    // A driver of the kernel's that holds the port and never lets it go
    // (lp printing): ppdev's shared claims of it sleep until a signal.
    bool held_by_lp = false;
};

// Faults a bench can be set to. A negative number means "off".
struct Faults {
    // Programming: the unit (one page load of the chip, FlashKind::page_size
    // bytes, numbered by flash byte address / unit size) that reads back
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
    // The kernel is built with CONFIG_PARPORT_PC_FIFO (Debian's is not): only
    // then, and on a port with an interrupt, does it list an ECP+EPP chip
    // with ECP.
    bool kernel_fifo = false;
    // The card drives nWait (status bit 7, busy) in EPP cycles. Without,
    // every hardware EPP cycle ends in the port's time-out with the data
    // moved all the same, and the kernel's software handshake never ends.
    bool card_epp_handshake = true;
    unsigned card_port = 1;  // 1-based position in the table; 0: no card
    Flash flash = Flash::mx16;
    Mapper mapper = Mapper::flash;
    uint32_t rom_size = 2 * 1024 * 1024;  // flash capacity, or the mask ROM's size
    uint32_t sram_size =
        128 * 1024;  // 0, 2K, 8K, 32K, 64K or 128K; the MBC2's own 512 cells, the MBC7's 256-byte EEPROM
    uint32_t program_busy_reads = 4;  // reads a page program stays busy for
    uint32_t erase_busy_reads = 16;   // reads a chip erase stays busy for
    Faults faults;
};

}  // namespace sim
