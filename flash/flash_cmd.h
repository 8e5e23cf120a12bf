// Flash command cycles, as both chip families take them, and the byte
// reads of their identification codes.
#pragma once

#include <cstdint>

void out_byte_eeprom(uint8_t d);
void command_cycle(uint8_t bank_no, uint8_t offset_high, uint8_t l, uint8_t d);
uint8_t read_at(uint16_t adr);
