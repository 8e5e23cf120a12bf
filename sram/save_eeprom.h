// The MBC7's EEPROM, a 93LC56 of 128 16-bit words, through the lines the
// cartridge shows at 0xA080: bit 7 chip select, bit 6 clock, bit 1 data
// in, bit 0 data out. A save keeps word n at bytes 2n (bits 15-8) and
// 2n + 1 (bits 7-0).
#pragma once

#include <cstdint>

inline constexpr uint32_t eeprom_save_bytes = 256;

// The second enable (0x40 at 0x4000) after enable_sram_bank's first, and
// the lines at rest.
void enable_eeprom();
// The whole EEPROM into bytes.
void read_eeprom(uint8_t* bytes);
// Writes the words of bytes that differ from what the EEPROM holds (held,
// as read_eeprom gave it), between EWEN and EWDS. False when a word's
// programming does not end.
bool write_eeprom(const uint8_t* bytes, const uint8_t* held);
