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

}  // namespace benchrun
