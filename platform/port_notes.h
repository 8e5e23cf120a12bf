// What the platform says once about a port's limits, on standard error.
#pragma once

#include <cstdint>

// The card on the port at base answered the probe with every EPP cycle
// ending in the port's time-out: it does not drive nWait. The data still
// moves, but a card that stops answering cannot be told from one that
// works; one line says so, once per run.
void platform_tell_card_unwatched(uint16_t base);

// The card on the port at base answered in SPP mode but not in EPP mode,
// where the port goes through ppdev and the kernel reported its EPP cycles
// done (no time-out): the kernel may drive the chip's EPP with operations
// that reach nothing (an ECP+EPP chip given a pure EPP chip's, which a
// 64-bit kernel can choose). One line names raw I/O as the way to EPP.
void platform_tell_epp_unanswered(uint16_t base);
