// 16 KB bank read, verify and program through mix bytes 0-0x3FFF.
#pragma once

#include <cstdint>

uint8_t page_high(uint8_t bank_no);
void read_eeprom_16k(uint8_t bank_16k);
uint8_t verify_eeprom_16k(uint8_t bank_16k);
uint8_t write_eeprom_16k(uint8_t bank_16k);
