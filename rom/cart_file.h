// Writing and verifying a cartridge from a ROM image file, and the backup.
#pragma once

#include <cstdint>

uint8_t write_cart_from_file();
uint8_t verify_cart_from_file();
uint8_t backup();
uint8_t backup_rom();

// With bank 0 of the image in mix: a warning on standard error when it has
// no Game Boy logo (it is written all the same).
void warn_without_logo();
