// SRAM bank layout, the enable sequence and the save file open.
#pragma once

#include <cstdint>

void SetSramBank();
void enable_sram_bank();
// Moves bank `bank` between the RAM window and mix at idx: 32 pages.
void read_sram_bank_to_mix();
void write_sram_bank_from_mix();
uint8_t open_read_sram();
