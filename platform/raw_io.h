// A printer port by raw port I/O (x86: ioperm, inb, outb).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port_channel.h"

// The calls the raw I/O backend makes, so that a fake can stand in.
class PortIo {
public:
    virtual ~PortIo() = default;
    // ioperm(2): 0 on success, -errno on failure.
    virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
    virtual uint8_t inb(uint16_t address) = 0;
    virtual void outb(uint8_t value, uint16_t address) = 0;
    // Used to explain a refusal.
    virtual bool is_root() = 0;
    // The contents of /sys/kernel/security/lockdown, "" when there is none
    // (for example "[none] integrity confidentiality").
    virtual std::string lockdown() = 0;
};

// The processor's port instructions. Where there are none (not x86), ioperm
// fails with EOPNOTSUPP; a kernel built without ioperm gives ENOSYS.
PortIo& processor_port_io();

// Gains access to base..base + 4 for the run. On failure returns nullptr
// and sets error to one line naming the problem and the fix.
std::unique_ptr<PortChannel> open_raw_port(PortIo& io, uint16_t base, std::string& error);
