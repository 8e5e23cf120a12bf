/*
 * Turns access counts, fixed delays and image sizes into seconds.
 */
#include "cost/port_cost.h"

namespace model {

double access_seconds(const Port& port)
{
    double access = 0;
    if (port.way == Way::raw) access = port_cycle_s;
    if (port.way == Way::ppdev) access = port_cycle_s + syscall_s;
    const double paced = static_cast<double>(port.pace_ns) * 1e-9;
    // Pacing is a floor, not an addition: with 5000 ns on ppdev the result is 5 us, not 6.5 us.
    return paced > access ? paced : access;
}

double program_seconds(Chip chip, uint32_t image_bytes)
{
    // Whole half pages only: 32768 bytes make 256, about 0.23 s.
    if (chip == Chip::mx16) return static_cast<double>(image_bytes / 128) * mx16_half_page_s;
    return static_cast<double>(image_bytes / 256) * win4_page_s;
}

double port_seconds(const Expect& expect, const Port& port)
{
    return static_cast<double>(expect.count.total()) * access_seconds(port) +
           static_cast<double>(expect.delays.nominal_ns()) * 1e-9;
}

}  // namespace model
