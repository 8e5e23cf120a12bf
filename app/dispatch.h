// From the card report to the end of the command: flash identification,
// the image size limit and the dispatch of cmd.
#pragma once

#include <cstdint>

// "-c": the header and the global checksum of the image file file_name.
// Needs no card. Returns the exit code: the checksum pass's status, or 0xFF
// when the header does not pass.
uint8_t check_rom_file();

// The image size limit for the flash chip check_eeprom found: maxfilesize
// becomes the chip's capacity, 512 KB for the Winbond chip and 2 MB for the
// Macronix chip; without a chip it keeps its value.
void set_size_limit();

// Runs the command in cmd on the card, which init_port has just brought to
// mode 0x80. Returns the exit code: the command's status, 1 for a flash
// command on a cartridge without a flash chip.
uint8_t run_command();

// The two dispatch tables: run cmd's routine and return its status. A code
// without an entry runs nothing and gives 0.
uint8_t dispatch_flash();
uint8_t dispatch_no_flash();
