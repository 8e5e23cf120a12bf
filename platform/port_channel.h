// One printer port's five registers, base + 0 (data) to base + 4 (EPP data),
// as a real-hardware backend drives them.
#pragma once

#include <cstddef>
#include <cstdint>

class PortChannel {
public:
    virtual ~PortChannel() = default;
    // reg is the offset from the port's base, 0 to 4. A write to the status
    // register (1) is where the link clears the EPP time-out flag.
    virtual uint8_t in(unsigned reg) = 0;
    virtual void out(unsigned reg, uint8_t value) = 0;
    // count accesses of register reg back to back. A block of the EPP
    // registers that the port reports lost is lost whole: timed_out() is
    // then true and the data is not to be used.
    virtual void in_block(unsigned reg, uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) data[n] = in(reg);
    }
    virtual void out_block(unsigned reg, const uint8_t* data, size_t count)
    {
        for (size_t n = 0; n < count; ++n) out(reg, data[n]);
    }
    // Whether an EPP cycle timed out since the flag was last cleared. Costs
    // at most one status read.
    virtual bool timed_out() = 0;
    // Backend::epp_call_cycles and epp_byte_cycles for this port.
    virtual unsigned epp_call_cycles() { return 0; }
    virtual unsigned epp_byte_cycles() { return 0; }
    // Gives the port back to the system as it was found; a second call does
    // nothing.
    virtual void release() = 0;
};
