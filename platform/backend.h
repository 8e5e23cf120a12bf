// What a backend provides. platform/ implements the real ports and
// sim_backend/ the simulated bench; the start-up (process/machine.h) chooses
// one and installs it with platform_adopt, tests with platform_use or
// platform_adopt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Backend {
public:
    virtual ~Backend() = default;
    virtual uint8_t in(uint16_t address) = 0;
    virtual void out(uint16_t address, uint8_t value) = 0;
    virtual uint16_t port_word(unsigned n) = 0;
    // count accesses of the one port at address, back to back, as the
    // processor's string instructions make them. A backend that has no
    // faster way makes them one by one.
    virtual void in_block(uint16_t address, uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) data[n] = in(address);
    }
    virtual void out_block(uint16_t address, const uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) out(address, data[n]);
    }
    // Whether the port at base reported an EPP time-out since the link last
    // cleared the flag (its write to the status register). At most one
    // status read, and none on a backend that learns of time-outs anyway.
    virtual bool epp_timed_out(uint16_t base)
    {
        (void)base;
        return false;
    }
    // Persists state and releases the hardware; called by platform_close.
    // What cannot be persisted is reported with platform_lost.
    virtual void close() {}
    // True when device and inode are a file the backend itself keeps (a
    // bench's storage and state), which the run must not write; name is
    // then set to the file's path.
    virtual bool holds_file(dev_t device, ino_t inode, std::string& name)
    {
        (void)device;
        (void)inode;
        (void)name;
        return false;
    }
};

// Installs a backend owned by the caller (tests, benchmarks). nullptr
// returns to "no backend" (an empty printer-port table, ports read 0xFF).
void platform_use(Backend* backend);

// Installs a backend that platform_close closes and frees, as the start-up
// installs the one it chose.
void platform_adopt(std::unique_ptr<Backend> backend);

// Asks the backend in use whether it keeps the file (Backend::holds_file).
bool platform_holds_file(dev_t device, ino_t inode, std::string& name);

// Records that something the run keeps (the trace, a bench's state) could
// not be written, after one line on standard error has said so:
// platform_close then returns false, and the run ends with a failure status.
void platform_lost();
