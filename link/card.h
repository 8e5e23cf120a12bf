// The Tolvar card as the link drives it: its four registers, the values of
// its mode register, and the printer-port control values behind each cycle.
#pragma once

#include <cstdint>

// Card registers, selected by set_ai. Registers 0 and 1 read back the value
// last written; every access of register 3 is one cartridge read or write
// at the address they hold.
inline constexpr uint8_t reg_adr_low = 0;
inline constexpr uint8_t reg_adr_high = 1;
inline constexpr uint8_t reg_mode = 2;
inline constexpr uint8_t reg_data = 3;

// Mode register values. Auto-increment advances only the address low byte,
// so a burst stays inside its 256-byte page.
inline constexpr uint8_t mode_idle = 0x00;
inline constexpr uint8_t mode_normal = 0x80;           // register 3 reads or writes at the address
inline constexpr uint8_t mode_increment = 0x81;        // and advances it by one
inline constexpr uint8_t mode_flash_write = 0x82;      // a write of register 3 is a flash write cycle
inline constexpr uint8_t mode_flash_increment = 0x83;  // and advances the address by one

// Printer-port control register values. Bits 0, 1 and 3 are inverted at the
// connector; in EPP terms the lines are nWrite, nDataStrobe, nInit and
// nAddrStrobe.
inline constexpr uint8_t ctl_read = 0x00;  // nWrite high: read direction
// EPP read direction: nWrite high and the data lines turned round (bit 5).
// EPP 1.7 chips make an EPP read cycle only with the lines turned round;
// bit 5 is not on the connector, so the card sees what 0x00 shows it.
inline constexpr uint8_t ctl_read_reversed = 0x20;
inline constexpr uint8_t ctl_write = 0x01;        // nWrite low: write direction, rest between writes
inline constexpr uint8_t ctl_read_low = 0x02;     // SPP read strobe, low half of the byte
inline constexpr uint8_t ctl_data_strobe = 0x03;  // SPP data write strobe
inline constexpr uint8_t ctl_released = 0x04;     // nInit high, every strobe off: the link released
inline constexpr uint8_t ctl_read_high = 0x06;    // SPP read strobe, high half of the byte
inline constexpr uint8_t ctl_addr_strobe = 0x09;  // SPP address (register index) write strobe

// The control values an EPP port rests at between cycles: the write
// direction, and the read direction with the lines turned round. The
// card's EPP cycles come from the port's own strobes, so the rest values
// only have to leave nWrite and the strobes to the hardware. A build for
// QEMU's printer port in pass-through mode (KFL14_EPP_REST_INIT) rests
// with nInit high, 0x04 and 0x24, the only values at which that port
// passes EPP cycles on.
#ifdef KFL14_EPP_REST_INIT
inline constexpr uint8_t ctl_epp_write = 0x04;
inline constexpr uint8_t ctl_epp_read = 0x24;
#else
inline constexpr uint8_t ctl_epp_write = ctl_write;
inline constexpr uint8_t ctl_epp_read = ctl_read_reversed;
#endif

// Writing 1 to status bit 0 clears the EPP time-out flag of EPP ports.
inline constexpr uint8_t status_clear_timeout = 0x01;

// The direction of the next accesses of the selected register. In EPP mode
// read_data and write_data leave the control register alone, so the bus
// sequences and the probe set it, in both modes: read direction after
// selecting a register and before reading it, write direction before
// writing it (set_ai leaves the port in write direction). In EPP mode the
// read direction also turns the data lines round, for the chips that need
// it; EPP writes and every SPP cycle go with the lines forward.
void set_read_direction();
void set_write_direction();
