// SRAM bank layout, the enable sequence and the save file open.
#pragma once

#include <cstdint>

void SetSramBank();
void enable_sram_bank();
// Banking mode 0 again (0x00 at 0x6000) after an enable_sram_bank of this
// run; nothing otherwise. Made just before end_port.
void end_sram_bank();
// Move bank `bank` between the RAM window and mix at idx, 32 pages of 256
// bytes; idx ends 8 KB further on.
void read_sram_bank_to_mix();
void write_sram_bank_from_mix();
// Compares bank `bank` with mix at idx; 0 when all 8 KB match, 0xFF at the
// first difference (temp holds the byte read).
uint8_t verify_sram_bank_with_mix();
uint8_t open_read_sram();
