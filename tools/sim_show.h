// The summary at the head of `kfl14-sim show`: what the bench holds, in
// words, before its raw settings and state.
#pragma once

#include <string>

#include "sim/hardware/config.h"

namespace simtool {

// Lines of "  what  value": the chip, the mapper, the ports with their chip
// kinds and what works on each, the ROM's title and size by its header, the banks programmed and
// erased, the SRAM, and the card's state. dir is the bench's directory,
// whose rom.bin and state it reads.
std::string bench_summary(const std::string& dir, const sim::Config& config);

}  // namespace simtool
