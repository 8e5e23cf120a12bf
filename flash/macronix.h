// The Macronix 16-Mbit chip (eeprom_type 16): its command cycle and command
// sequences, the status-register wait, the chip and sector erases, the
// identification display and the programming of a bank in 128-byte half
// pages.
#pragma once

#include <cstdint>

void out_adr2_data(uint32_t adr, uint8_t d);  // adr in 16-bit words

void reset_to_read();
void set_page_write();
void mx_id_entry();
void read_status_reg_cmd();

uint8_t wait_status();
uint8_t mx_erase();
uint8_t sector_erase(uint32_t sector_adr);
// The chip's 128 KB sectors, 8 banks each.
inline constexpr uint8_t mx_sector_banks = 8;
// Erases the sector that holds bank_16k and resets the chip to its array;
// 0, or 0xFF after "erase error!!!\a\n".
uint8_t mx_erase_sector(uint8_t bank_16k);
void mx_id();
uint8_t page_write_128(uint8_t bank_16k, uint8_t hi_lo);
uint8_t mx_write_eeprom_16k(uint8_t bank_16k);
