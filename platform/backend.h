// What a backend provides. Only platform/ implements and selects backends;
// tests may install one directly with platform_use or platform_adopt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    virtual void close() {}
};

// Installs a backend owned by the caller (tests, benchmarks). nullptr
// returns to "no backend" (an empty printer-port table, ports read 0xFF).
void platform_use(Backend* backend);

// Installs a backend that platform_close closes and frees, as it does the
// one platform_open chose.
void platform_adopt(std::unique_ptr<Backend> backend);
