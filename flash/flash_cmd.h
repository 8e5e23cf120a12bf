// Flash command cycles of both chip families and their command sequences.
#pragma once

#include <cstdint>

void out_byte_eeprom(uint8_t d);
void out_data(uint8_t h, uint8_t m, uint8_t l, uint8_t d);  // Winbond
void out_adr2_data(uint32_t adr, uint8_t d);                // Macronix, word address

void enable_protection();
void disable_protection();
void win_id_entry();
void win_id_exit();
void reset_to_read();
void set_page_write();
void mx_id_entry();
void read_status_reg_cmd();
