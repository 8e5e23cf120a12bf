/*
 * Turns counts of accesses, calls and programmed bytes into seconds. A port's pace is a floor
 * under the time of its accesses, not an addition to it, while fixed delays come on top.
 */
#include "cost/port_cost.h"

namespace model {

double access_seconds(const Port& port)
{
    double access = 0;
    if (port.way == Way::raw) access = port_cycle_s;
    if (port.way == Way::ppdev) access = port_cycle_s + syscall_s;
    const double paced = static_cast<double>(port.pace_ns) * 1e-9;
    return paced > access ? paced : access;
}

double program_seconds(Chip chip, uint32_t image_bytes)
{
    // Whole units only: 32768 bytes are 256 half pages, about 0.23 s.
    if (chip == Chip::mx16) return static_cast<double>(image_bytes / 128) * mx16_half_page_s;
    return static_cast<double>(image_bytes / 256) * win4_page_s;
}

double port_seconds(const Expect& expect, const Port& port)
{
    const double delays = static_cast<double>(expect.delays.nominal_ns()) * 1e-9;
    const double accesses = static_cast<double>(expect.count.total());
    if (port.way != Way::ppdev) return accesses * access_seconds(port) + delays;
    const Calls& c = expect.calls;
    const auto others = static_cast<double>(expect.count.total() - c.epp - c.block_bytes - c.left_out);
    // What a call costs beyond its bytes: 3 - 1 = 2 cycles by default, so one block of 255 bytes
    // takes 257.
    const double overhead = static_cast<double>(port.epp_call_cycles) - port.epp_byte_cycles;
    const double cycles = others + static_cast<double>(c.epp) * port.epp_call_cycles +
                          static_cast<double>(c.blocks) * overhead +
                          static_cast<double>(c.block_bytes) * port.epp_byte_cycles;
    // A block is one system call whatever its length, so its bytes do not count here.
    const double calls = others + static_cast<double>(c.epp + c.blocks);
    const double unpaced = cycles * port_cycle_s + calls * syscall_s;
    const double paced = accesses * static_cast<double>(port.pace_ns) * 1e-9;
    return (paced > unpaced ? paced : unpaced) + delays;
}

}  // namespace model
