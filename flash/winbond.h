// The Winbond 4-Mbit chip (eeprom_type 4): its command cycle and command
// sequences, the toggle-bit poll, the chip erase, the identification
// display and the programming of a bank in 256-byte pages.
#pragma once

#include <cstdint>

void out_data(uint8_t h, uint8_t m, uint8_t l, uint8_t d);

void enable_protection();
void disable_protection();
void win_id_entry();
void win_id_exit();

int data_polling();
uint8_t win_erase();
void win_id();
// Page j of bank_16k from mix[idx], read back and loaded again until it
// reads right (at most 16 loads); idx is left as it was.
uint8_t win_write_page(uint8_t bank_16k);
uint8_t win_write_eeprom_16k(uint8_t bank_16k);
