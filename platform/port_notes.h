// What the platform says once about a port's limits, on standard error.
#pragma once

#include <cstdint>

// The card on the port at base answered the probe with every EPP cycle
// ending in the port's time-out: it does not drive nWait. The data still
// moves, but a card that stops answering cannot be told from one that
// works; one line says so, once per run.
void platform_tell_card_unwatched(uint16_t base);
