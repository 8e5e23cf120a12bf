// What the whole-SRAM and one-bank commands reach on a cartridge (the bank
// count of SetSramBank) against what its header announces: the lines that
// say what was left behind and which option moves it all, and the RAM a
// file holds several copies of.
#pragma once

#include <cstdint>

// Reads the cartridge's header for the SRAM commands (a read of bank 0,
// before the enable sequence) and keeps what it announces; header_ok says
// whether the logo was there. rule_banks: bank_size as SetSramBank set it.
void note_sram_header(uint16_t rule_banks);

// After a whole-SRAM save or load that moved banks banks: when the header
// announces more than the rule's bank count reaches, one line saying so.
void tell_sram_reach(bool saved, uint16_t banks);

// The reason for a bank number beyond the rule's count, one line.
void tell_bank_beyond(bool saving, uint8_t number, uint8_t last);

// The reason for a whole-SRAM file larger than the rule's count takes.
void tell_file_beyond(const char* name, unsigned long long bytes);

// The RAM of a cartridge whose header announces one smaller than a bank or
// just one (2 KB, 8 KB, the MBC2's 512 cells), which every bank shows: its
// bytes, 0 for any other. A save of more holds copies of it.
uint32_t single_ram_bytes();
// The MBC2's cells keep four bits.
bool single_ram_is_mbc2();

// A cartridge without a mapper (types 0x00, 0x08, 0x09, no flash chip):
// its RAM is enabled whatever is written at 0x0000.
bool ram_always_enabled();
