// The machine a run works on, opened once at start-up from the settings.
// The start-up is the one part of the program that chooses the backend
// and links the simulator's; the run below it sees the machine through the
// platform alone (platform/platform.h).
#pragma once

#include <cstdint>

#include "start/settings.h"

// Sets up the signals (process/signals.h), then chooses the backend from
// the environment and opens it:
//   KFL14_SIM=DIR      the simulated bench in DIR (KFL14_PORTS is then
//                      ignored);
//   KFL14_IO=ppdev|raw the way to the real ports; unset: ppdev where the
//                      port's device opens, else raw port I/O where permitted.
//                      With KFL14_SIM, the bench's ports through a model of
//                      the kernel's ppdev driver or of raw port I/O; unset:
//                      the bench takes the accesses directly;
//   KFL14_PORTS=0x378[,0x278]  the printer-port table; unset: the first two
//                      ports the kernel lists in /proc/sys/dev/parport;
//   KFL14_PACE_NS=N    at least N nanoseconds between two port accesses,
//                      for a port faster than the card (off when unset or 0);
//   KFL14_TRACE=FILE   appends every port access to FILE;
//   KFL14_SIM_COUNTERS=FILE  with KFL14_SIM, the run's access counts.
// No port at all is an empty table, not an error. card_needed false (a run
// that only checks a file) lets the run use a bench that another run holds:
// its printer ports, with no card on them. Returns 0 when ready; otherwise
// it has printed one message on standard error saying what is wrong and how
// to fix it, and returns nonzero (main then exits 1). before_failure, when
// given, runs before that line (kfl14 prints its banner there, as every run
// begins with it), and first when a stop signal ends the run while it
// waits for the port, except when the failure is that standard output or
// standard error is a file of the bench, which nothing may write.
int open_machine(bool card_needed = true, void (*before_failure)() = nullptr);

// Opens the machine the settings name, as open_machine does from the
// environment: the trace file first, then the pacing, then the bench or the
// real ports, which are left wrapped in the tracing and the pacing. Returns
// 0 when ready; otherwise it has printed one line on standard error and
// returns nonzero, having released what it took.
int open_machine(const Settings& settings, bool card_needed = true, void (*before_failure)() = nullptr);
