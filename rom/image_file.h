// ROM image files: look-up, size rule, open, and the block operations on
// the start of mix.
#pragma once

#include <cstdint>

// Looks file_name up as an ordinary file and sets filesize. Returns false,
// after "file not found!\a\n", when there is none.
bool look_up_file();
// Opens file_name into fptr with mode "rb" or "w+b". Returns false, after
// "open error !!!\a\n", when it cannot be opened; no file name counts as a
// file that cannot be opened.
bool open_file(const char* mode);
uint8_t open_rom_image(bool show_length);
uint8_t read_8k_file();
uint8_t read_16k_file();
uint8_t read_32k_file();
int8_t write_file_xxk(uint16_t write_size);
// Closes fptr and forgets it.
void close_file();
