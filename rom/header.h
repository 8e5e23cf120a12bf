// The Game Boy header check, the global checksum and the hex dump.
#pragma once

#include <cstdint>

// The logo every licensed cartridge carries at 0x104-0x133.
extern const uint8_t gb_logo[48];

uint8_t check_header(char mode);
uint8_t open_read();
uint8_t check_card();
uint8_t chk_gcrc();
void chk_dsp_name(char chk);
void disp_buffer(uint16_t disp_len);
