// From the card's set-up to the end of the command: flash identification,
// the image size limit and the routine of cmd's row.
#pragma once

#include <cstdint>

// The image size limit for the flash chip check_eeprom found: maxfilesize
// becomes the chip's capacity, 512 KB for the Winbond chip and 2 MB for the
// Macronix chip; without a chip it keeps its value.
void set_size_limit();

// Identifies the flash chip (check_eeprom) and sets the size limit from it.
void detect_flash();

// Probes the flash chip again and sets bank_size (SetSramBank). Returns
// true when a flash chip answered.
bool set_sram_banks();

// Runs the command in cmd on the card that init_port has brought to mode
// 0x80 and detect_flash has identified. Returns the exit code: the
// command's status, 1 for a flash command on a cartridge without a flash
// chip, 0 for a code without a row (which runs nothing).
uint8_t dispatch();
