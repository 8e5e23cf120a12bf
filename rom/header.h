// The Game Boy header check, the global checksum and the hex dump.
#pragma once

#include <cstdint>

// The largest ROM size code the header check takes: 2 MB, the largest
// image a flash chip holds. A larger code is refused.
inline constexpr uint8_t largest_image_rom_size = 6;

uint8_t check_header(char mode);
uint8_t open_read();
uint8_t check_card();
uint8_t chk_gcrc();
void chk_dsp_name(char chk);
void disp_buffer(uint16_t disp_len);
