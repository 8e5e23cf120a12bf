// The machine as kfl14 sees it: byte-wide I/O ports and the printer-port
// table. The backend (simulated bench, ppdev, raw port I/O) is chosen once
// at start-up (start/machine.h) and installed with platform_adopt.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

class Backend;
enum class PortWay : uint8_t;

// Each port access below makes the poll first (platform/poll.h).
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
// The same as a value (platform/backend.h), for the callers that act on it.
PortWay platform_port_way(uint16_t base);

// The least time between two port accesses that the installed backend
// keeps (KFL14_PACE_NS), 0 for none.
uint64_t platform_pace_ns();

// After an empty printer-port table: one line on standard error saying
// where the table came from and how to give it a port.
void platform_tell_no_port();

// Backend::epp_call_cycles and epp_byte_cycles of the port at base.
unsigned platform_epp_call_cycles(uint16_t base);
unsigned platform_epp_byte_cycles(uint16_t base);

// Whether the port at base reported an EPP time-out (status bit 0) since the
// flag was last cleared by a write to its status register. Costs at most
// one status read; it is not a port access of the trace.
bool epp_timed_out(uint16_t base);

// Installs a backend owned by the caller (tests, benchmarks). nullptr
// returns to "no backend" (an empty printer-port table, ports read 0xFF).
void platform_use(Backend* backend);

// Installs a backend that platform_close closes and frees, as the start-up
// installs the one it chose.
void platform_adopt(std::unique_ptr<Backend> backend);

// Asks the backend in use whether it keeps the file (Backend::holds_file).
bool platform_holds_file(dev_t device, ino_t inode, std::string& name);
// Asks the backend in use whether it uses the name (Backend::holds_name).
bool platform_holds_name(const char* path, std::string& name);

// Records that something the run keeps (the trace, a bench's state) could
// not be written, after one line on standard error has said so:
// platform_close then returns false, and the run ends with a failure status.
void platform_lost();

// Saves what the backend holds (the bench's state), releases the port and
// closes the trace. Safe to call more than once. Returns false when
// something of that could not be written (standard error has said what).
bool platform_close();
