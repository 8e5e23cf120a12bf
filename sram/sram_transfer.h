// SRAM transfers to and from save files.
#pragma once

#include <cstdint>

uint8_t read_all_sram_to_file();
uint8_t read_8k_sram_to_file();
uint8_t write_all_sram_from_file();
uint8_t write_8k_sram_from_file();
uint8_t write_sram_xxk(uint16_t length);
