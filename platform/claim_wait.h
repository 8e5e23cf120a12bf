// A shared claim of a ppdev port that cannot wait for ever. The kernel's
// PPCLAIM sleeps until the driver that holds the port lets it go, with no
// time limit (lp does not let go while it prints); only a signal ends the
// wait.
#pragma once

#include "platform/ppdev.h"

// How long a shared claim waits for the holder, in milliseconds.
inline constexpr unsigned claim_wait_ms = 3000;

// A printing lp lets the port go after its current write: a claim that
// timed out while lp holds the port waits this many times more.
inline constexpr unsigned lp_retries = 1;

// PPCLAIM on fd, ended by a timer after wait_ms. Returns what the call
// returns, or -ETIMEDOUT when the holder did not let go in time. A stop
// signal during the wait takes the stop path (platform_poll) and does not
// return; any other signal that ends the sleep makes the claim again, for
// what is left of the time.
int claim_waiting(PpdevSys& sys, int fd, unsigned wait_ms);
