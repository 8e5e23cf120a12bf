// The machine as kfl14 sees it: byte-wide I/O ports and the printer-port
// table. The backend (simulated bench, ppdev, raw port I/O) is chosen once
// at start-up by platform_open.
#pragma once

#include <cstdint>

uint8_t io_in(uint16_t address);
void io_out(uint16_t address, uint8_t value);

// count accesses of the one port at address, as the processor's string
// I/O (insb, outsb) makes them: data[0] first. The trace and the bench
// see each access as if io_in or io_out had made it; a real port may move
// them as one transfer. Where the port reports a lost transfer, the whole
// block is lost: epp_timed_out then says so, and its data is not to be used.
void io_in_block(uint16_t address, uint8_t* data, uint16_t count);
void io_out_block(uint16_t address, const uint8_t* data, uint16_t count);

// Word n (0 or 1) of the printer-port table: a port's base address, 0 for none.
uint16_t printer_port_word(unsigned n);

// How the port at base is driven: "ppdev", "raw", "bench", or "bench
// through the ppdev model" (or raw); empty for a base outside the table.
const char* platform_way(uint16_t base);

// Whether the port at base reported an EPP time-out (status bit 0) since the
// flag was last cleared by a write to its status register. Costs at most
// one status read; it is not a port access of the trace.
bool epp_timed_out(uint16_t base);

// Ends the run because the card on the port at base stopped answering:
// one line on standard error, then as a stop signal does the idle function
// given to platform_on_signal (the card back to idle), a backup being
// written dropped, the machine closed and standard output flushed; exit
// status 1.
[[noreturn]] void platform_card_lost(uint16_t base);

// Sets up the signals (platform/signals.h), then chooses the backend from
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
// to fix it, and returns nonzero (main then exits 1).
int platform_open(bool card_needed = true);

// After an empty printer-port table: one line on standard error saying
// where the table came from and how to give it a port (the drivers, a bench
// and its export, or the bench's own table).
void platform_tell_no_port();

// Saves what the backend holds (the bench's state), releases the port and
// closes the trace. Safe to call more than once. Returns false when
// something of that could not be written (standard error has said what).
bool platform_close();

// Flushes standard output. False when it could not be written, now or
// earlier in the run; one line on standard error has then said so, unless
// the reader of a pipe has gone (SIGPIPE tells that).
bool platform_flush_output();

// The function a stop signal runs before the machine is closed: main passes
// one that runs end_port once the port scan has chosen the port. Until then
// a stop closes the machine without it.
void platform_on_signal(void (*idle)());
