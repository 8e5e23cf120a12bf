// A printer port by raw port I/O (x86: ioperm, inb, outb).
#pragma once

#include <cstddef>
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
    // insb(2)/outsb: count port cycles at one address, one instruction.
    virtual void insb(uint16_t address, uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) data[n] = inb(address);
    }
    virtual void outsb(uint16_t address, const uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) outb(data[n], address);
    }
    // Used to explain a refusal.
    virtual bool is_root() = 0;
    // The contents of /sys/kernel/security/lockdown, "" when there is none
    // (for example "[none] integrity confidentiality").
    virtual std::string lockdown() = 0;
};

// The processor's port instructions. Where there are none (not x86), ioperm
// fails with EOPNOTSUPP; a kernel built without ioperm gives ENOSYS.
PortIo& processor_port_io();

// Gains access to base..base + 4 for the run. ecr, when not 0, is where
// the port's extended control register (ECP high base + 2) may be, as on a
// chip whose EPP registers work only in the ECR's EPP mode. It is tested
// for the kernel's way; when there, it is put in that mode for the run, and
// given back as it was found on every way out; when not, the port is driven
// by its five registers alone.
// On failure returns nullptr, having given back what it took, and sets
// error to one line naming the problem and the fix.
//
// The EPP time-out flag is cleared as the kernel clears it (chips differ:
// some clear it on a status read, some on writing 1, some on writing 0).
// io_forced: KFL14_IO named raw I/O (the remedies then say to unset it).
std::unique_ptr<PortChannel> open_raw_port(PortIo& io, uint16_t base, uint16_t ecr, std::string& error,
                                           bool io_forced = true);
