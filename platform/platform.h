// The machine as kfl14 sees it: byte-wide I/O ports and the printer-port
// table. The backend (simulated bench, ppdev, raw port I/O) is chosen once
// at start-up by platform_open.
#pragma once

#include <cstdint>

uint8_t io_in(uint16_t address);
void io_out(uint16_t address, uint8_t value);

// Word n (0 or 1) of the printer-port table: a port's base address, 0 for none.
uint16_t printer_port_word(unsigned n);

// Chooses the backend from the environment (KFL14_SIM, KFL14_TRACE, ...).
// Returns 0 when ready; otherwise it has printed one message on standard
// error saying what is wrong and how to fix it, and returns nonzero.
int platform_open();

// Saves what the backend holds (the bench's state), releases the port and
// closes the trace. Safe to call more than once.
void platform_close();
