// 16 KB bank read, verify and program through mix bytes 0-0x3FFF.
#pragma once

#include <cstdint>

void read_eeprom_16k(uint8_t bank_16k);
uint8_t verify_eeprom_16k(uint8_t bank_16k);
uint8_t page_write_128(uint8_t bank_16k, uint8_t hi_lo);
uint8_t mx_write_eeprom_16k(uint8_t bank_16k);
uint8_t win_write_eeprom_16k(uint8_t bank_16k);
uint8_t write_eeprom_16k(uint8_t bank_16k);
