// Reading the save and the Camera's ROM: regular files only, looked at
// before they are opened, so that a FIFO or a device is refused rather
// than waited on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace photos {

// The size of the regular file path. False, with error naming path and
// what it is instead (missing, a directory, a FIFO, a device...),
// otherwise.
bool regular_file_size(const std::string& path, uint64_t& size, std::string& error);

// Reads the regular file path, which must still hold size bytes.
bool read_regular_file(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes,
                       std::string& error);

}  // namespace photos
