// Writing and verifying a cartridge from a ROM image file, and the backup.
#pragma once

#include <cstdint>

uint8_t write_cart_from_file();
uint8_t verify_cart_from_file();
uint8_t backup();
uint8_t backup_rom();
// The banks the last backup wrote into its file.
unsigned backed_up_bank_count();
