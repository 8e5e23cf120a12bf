// The cost model of the real backends: every command run through the
// kernel's models (KFL14_IO=raw and KFL14_IO=ppdev on a bench) on each
// port chip kind, with the system calls and port cycles the models count,
// the time they stand for on a real port, and the longest pause inside a
// Winbond page load in the chip's own time.
#pragma once

#include <string>
#include <vector>

namespace benchrun {

// The Winbond chip starts programming when this much time passes between
// two bytes of a page load.
inline constexpr double winbond_window_us = 200;

struct CostTargets {
    bool met = true;
    std::vector<std::string> lines;  // one per target, "- ...: met" or "**MISSED**"
};

// Runs the matrix in work (benches made with the kfl14-sim in bin), prints
// its section on standard output, and returns the targets' verdicts.
CostTargets run_real_ports(const std::string& bin, const std::string& work);

// The flash chips' own programming time, which the benches do not model in
// time (they stay busy for a number of reads): a 16-Mbit half page takes
// about 0.9 ms, a 4-Mbit page 5 to 10 ms.
inline constexpr double mx16_unit_program_s = 0.9e-3;
inline constexpr double win4_unit_program_min_s = 5e-3;
inline constexpr double win4_unit_program_max_s = 10e-3;

// docs/durations.md: how long each job takes on each backend and port chip,
// from the matrix run in work plus the chips' programming time.
std::string durations_page(const std::string& bin, const std::string& work);

}  // namespace benchrun
