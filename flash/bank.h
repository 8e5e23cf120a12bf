// 16 KB bank read, verify and program through mix bytes 0-0x3FFF.
#pragma once

#include <cstdint>

uint8_t page_high(uint8_t bank_no);
void read_eeprom_16k(uint8_t bank_16k);
// read_eeprom_16k without its progress letter, into mix bytes at to
// at + 0x3FFF (0 or 0x4000, the second half holding a second read).
void read_16k_into(uint8_t bank_16k, uint16_t at);
uint8_t verify_eeprom_16k(uint8_t bank_16k);
uint8_t write_eeprom_16k(uint8_t bank_16k);
