// Cartridge bus operations on top of the link: addresses, mapper writes,
// single bytes and 256/128-byte bursts with the card advancing the address.
#pragma once

#include <cstdint>

void set_adr(uint16_t adr);
void set_bank(uint16_t adr, uint8_t bank);
void out_byte(uint8_t d);
uint8_t read_byte();
void set_sram_bank(uint8_t bank);
void set_rom_bank(uint8_t bank);

// What a burst_read does with each byte: store it in mix[idx + i], or
// compare it (in temp) with mix[idx + i] and stop at the first difference.
enum burst_step : uint8_t { burst_store, burst_compare };

// high < 0: the page last addressed (only the low byte is loaded).
// Returns 0 when all count bytes were moved or matched; 0xFF when a compare
// stopped at a difference (i is its offset, temp the byte read); the mode
// register is then left at 0x81 even when restore is set.
uint8_t burst_read(int high, uint8_t low, uint16_t count, bool restore, burst_step step);
// burst_mode: mode_increment for SRAM, mode_flash_increment for flash
// programming (link/card.h). The mode register ends at mode_normal.
void burst_write(uint8_t high, uint8_t low, uint16_t count, uint8_t burst_mode);
