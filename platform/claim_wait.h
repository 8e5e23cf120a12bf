// A shared claim of a ppdev port that cannot wait for ever. The kernel's
// PPCLAIM sleeps until the driver that holds the port lets it go, with no
// time limit (lp does not let go while it prints); only a signal ends the
// wait.
#pragma once

#include "platform/ppdev.h"

// How long a shared claim waits for the holder, in milliseconds.
inline constexpr unsigned claim_wait_ms = 3000;

// PPCLAIM on fd, ended by a timer after wait_ms. Returns what the call
// returns, or -ETIMEDOUT when the holder did not let go in time. A stop
// signal during the wait takes the stop path (platform_poll) and does not
// return.
int claim_waiting(PpdevSys& sys, int fd, unsigned wait_ms);
