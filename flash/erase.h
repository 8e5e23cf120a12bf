// The whole-chip erase of the chip found, and the completion poll that both
// chips answer.
#pragma once

#include <cstdint>

// The number of reads after which a poll gives up.
inline constexpr uint32_t poll_bound = 0x7FFFFFF;

uint8_t data_polling_data();
uint8_t erase();
