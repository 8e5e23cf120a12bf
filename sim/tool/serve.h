// kfl14-sim serve-cartridge DIR: runs the cartridge of another model that
// the bench in DIR holds (mGBA's) for the run that has the bench open, on
// the socket that run gave it (sim/bench/cartridge_link.h).
#pragma once

#include <string>

namespace simtool {

// Serves until the run ends; returns the exit status.
int serve_cartridge(const std::string& dir);

}  // namespace simtool
