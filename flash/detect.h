// Flash chip detection and the identification display.
#pragma once

#include <cstddef>
#include <cstdint>

// What the cartridge showed to one identification entry: the manufacturer
// code, and the device code when the first matched.
struct id_codes {
    uint8_t count;  // 0: the entry was not tried
    uint8_t code[2];
};
struct id_answer {
    id_codes winbond;
    id_codes macronix;
};

uint8_t check_eeprom();
// The codes the last check_eeprom read.
const id_answer& last_id_answer();
// The codes as hexadecimal bytes ("da 46", "ff"), or "nothing".
void describe_codes(const id_codes& codes, char* text, size_t size);
void disp_id();
