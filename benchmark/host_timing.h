// In-process measurements: the host time of one simulated port access on
// the path the tool takes, and the accuracy of the fixed delays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cost/protocol_model.h"

namespace benchrun {

struct AccessTiming {
    uint64_t accesses = 0;  // as the bench counted them
    double seconds = 0;
    double ns_per_access() const { return accesses ? seconds * 1e9 / static_cast<double>(accesses) : 0; }
};

// Opens the bench in bench_dir as kfl14 does (the simulated backend behind
// io_in/io_out), selects its card's port at 0x378 in the given link mode
// and moves ROM banks and SRAM pages in bursts for a while: every access
// goes through the bus and link routines, the platform layer and the
// simulated card and cartridge. counters_file receives the bench's counts.
AccessTiming time_accesses(const std::string& bench_dir, model::Mode mode, const std::string& counters_file);

struct DelayTiming {
    const char* name = "";
    double nominal_us = 0;
    uint64_t calls = 0;
    double min_us = 0;
    double mean_us = 0;
    double p999_us = 0;  // 99.9 % of the calls took at most this
    double max_us = 0;
    uint64_t short_calls = 0;  // shorter than nominal
    uint64_t long_calls = 0;   // more than 50 us over nominal
};

// Calls each delay of flash/delay.h many times, timing every call on the
// monotonic clock (the two clock reads add well under 0.1 us).
std::vector<DelayTiming> time_delays();

}  // namespace benchrun
