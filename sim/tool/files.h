// The files kfl14-sim reads and writes besides a bench's: ROM images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtool {

// Reads the whole regular file at path, of at most limit bytes, into data.
// A directory, a FIFO, a device or a socket is refused, and so is a larger
// file before any of it is read; error then begins with named (the path, or
// the option and the path: "--rom game.gb") and says why, too_large saying
// what to do about a file beyond limit. Reading never waits for a writer.
bool read_regular_file(const std::string& named, const std::string& path, uint64_t limit,
                       const std::string& too_large, std::vector<uint8_t>& data, std::string& error);

// Writes data into a new file at path. An existing file is refused unless
// force is set; then it is replaced. On a failed write the file made is
// removed.
bool write_new_file(const std::string& path, const std::vector<uint8_t>& data, bool force,
                    std::string& error);

}  // namespace simtool
