// Writing and verifying a cartridge from a ROM image file, and the backup.
#pragma once

#include <cstdint>

uint8_t write_cart_from_file();
uint8_t verify_cart_from_file();
uint8_t backup();
uint8_t backup_rom();

// Compares banks 0 to num_page - 1 of the open image with the cartridge, or
// those whose flag in banks is set (nullptr: every bank), and closes the
// image. show_name: show the game name from bank 0 and let an MBC1 image
// over 512 KB switch the bank selection to the MBC1 scheme.
uint8_t verify_pass(bool show_name, const bool* banks = nullptr);

// With bank 0 of the image in mix: a warning on standard error when it has
// no Game Boy logo (it is written all the same).
void warn_without_logo();
// The banks the last backup wrote into its file.
unsigned backed_up_bank_count();
