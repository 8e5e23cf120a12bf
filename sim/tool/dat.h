// `kfl14-sim dat`: a DAT in the Logiqx XML format that lists the game in a
// bench's cartridge, so that a dump of it can be checked as No-Intro's DAT
// checks a real one.
#pragma once

#include <string>

namespace simtool {

// The DAT of the image in the bench's ROM: the part its header announces,
// its title as the game's name, status verified. Empty, with error set,
// when the bench cannot be read or its ROM holds no Game Boy header (a
// blank flash chip).
std::string bench_dat(const std::string& dir, std::string& error);

}  // namespace simtool
