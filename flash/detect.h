// Flash chip detection and the identification display.
#pragma once

#include <cstdint>

uint8_t check_eeprom();
void win_id();
void mx_id();
void disp_id();
