// The link to the Tolvar card over one printer port, in SPP or EPP mode.
// These routines, with the direction writes of link/card.h, make every
// port access of the card.
#pragma once

#include <cstdint>

void spp_set_ai(uint8_t _ai);
void spp_write_data(uint8_t _data);
void spp_set_ai_data(uint8_t _ai, uint8_t _data);
uint8_t spp_read_data();

void epp_set_ai(uint8_t _ai);
void epp_set_ai_data(uint8_t _ai, uint8_t _data);

void set_ai(uint8_t _ai);
void set_ai_data(uint8_t _ai, uint8_t _data);
void write_data(uint8_t _data);
uint8_t read_data();
void init_port();
void end_port();
