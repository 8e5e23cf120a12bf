// SRAM self-test.
#pragma once

#include <cstdint>

void gen_pat(uint16_t offset);
// Needs test_sram_wv's pattern in place; returns 0xFF on mismatch.
uint8_t test_sram_v();
uint8_t test_sram_wv();
