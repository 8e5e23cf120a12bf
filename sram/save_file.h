// Saves as emulators keep them, sized by the cartridge's header: the RAM
// its RAM size code announces (2, 8, 32, 64 or 128 KB; the Pocket
// Camera's 128 KB), the MBC2's 512 cells (one a byte, or two a byte with
// --mbc2-save 256), an MBC3's RAM with the clock's 48-byte trailer, the
// MBC7's 256-byte EEPROM.
#pragma once

#include <cstdint>

// --backup-save: the save into file_name (written beside it and renamed
// into place when whole).
uint8_t backup_save();
// --restore-save: file_name into the cartridge, read back and compared;
// the clock set from the trailer as clock_setting says.
uint8_t restore_save();
