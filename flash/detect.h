// Flash chip detection and the identification display.
#pragma once

#include <cstdint>

uint8_t check_eeprom();
void disp_id();
