// Completion polls and whole-chip erase.
#pragma once

#include <cstdint>

int data_polling();
uint8_t data_polling_data();
uint8_t wait_status();
uint8_t win_erase();
uint8_t mx_erase();
uint8_t erase();
uint8_t sector_erase(uint32_t sector_adr);
