// The summary at the head of `kfl14-sim show`: what the bench holds, in
// words, before its raw settings and state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/hardware/config.h"

namespace simtool {

// Lines of "  what  value": the chip, the mapper, the ports with their chip
// kinds and what works on each, the ROM's title and size by its header, the banks programmed and
// erased, the SRAM, the card's state and the faults set. dir is the bench's directory,
// whose rom.bin and state it reads.
std::string bench_summary(const std::string& dir, const sim::Config& config);

// The fault keys of config.toml whose value is not the default one (a
// fault in effect), as KEY=VALUE, in the order of config.toml.
std::vector<std::string> active_faults(const sim::Config& config);
// Every fault key with its default value (no fault), as `kfl14-sim set`
// takes it.
std::vector<std::pair<std::string, std::string>> cleared_faults();

}  // namespace simtool
