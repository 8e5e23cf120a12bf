// What the environment asks of the run's machine, read in one place at
// start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct Settings {
    std::string sim;           // KFL14_SIM: the bench directory; empty for the real machine
    std::string io;            // KFL14_IO: empty (choose), "ppdev" or "raw"
    std::string ports;         // KFL14_PORTS: empty for the kernel's list
    std::string trace;         // KFL14_TRACE: the file every port access is appended to; empty for none
    std::string sim_counters;  // KFL14_SIM_COUNTERS: where the bench writes its access counts; empty for none
    std::string sim_cycles;    // KFL14_SIM_CYCLES: where the bench writes its ports' cycles; empty for none
    std::string pace_text;     // KFL14_PACE_NS as given
    // The least time between two port accesses (0: no pacing); empty when
    // pace_text is not a number of nanoseconds up to one second.
    std::optional<uint64_t> pace_ns = 0;
    bool verbose = false;  // KFL14_VERBOSE=1: the start-up's decisions on standard error
    // KFL14_VERBOSE as given; verbose_valid is false when it is neither 0
    // nor 1.
    std::string verbose_text;
    bool verbose_valid = true;
};

// Builds the settings from the variables lookup finds (std::getenv, or a
// table in tests); a variable that is unset or empty counts as not given.
// Nothing is judged here but the form of KFL14_PACE_NS: what the other
// values name is checked when the machine is opened.
Settings read_settings(const std::function<const char*(const char*)>& lookup);
