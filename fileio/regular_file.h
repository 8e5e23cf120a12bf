// Reading a file whole, safely: opened without waiting (a FIFO that no
// process writes opens at once), looked at through the descriptor opened
// (so that the file judged is the file read), and read to its end within a
// limit. The callers say what they refuse and how, in their own words.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileio {

// What a file that is not a regular one is, for messages: "a directory",
// "a FIFO", "a device", "a socket" or "not a regular file"; nullptr for a
// regular file.
const char* irregular_kind(mode_t mode);

// Where open_to_read failed.
enum class OpenFailure : uint8_t { none, open, stat };

// Opens path for reading with O_NONBLOCK and O_CLOEXEC, and O_NOFOLLOW
// unless follow_links (a symbolic link then fails with ELOOP), and fills st
// from the descriptor. The descriptor, or -1 with errno set and failure
// saying which step failed (nothing is left open).
int open_to_read(const char* path, bool follow_links, struct stat& st, OpenFailure& failure);

// How read_to_end ended.
enum class ReadEnd : uint8_t { whole, too_large, failed };

// Reads fd from where it stands to its end, appending to data, and stops
// with too_large as soon as data holds more than limit bytes (a file that
// grows while it is read, or a kernel file whose size says 0); failed with
// errno set on a read error. Interrupted reads are restarted.
ReadEnd read_to_end(int fd, uint64_t limit, std::vector<uint8_t>& data);
ReadEnd read_to_end(int fd, uint64_t limit, std::string& data);

// Reads exactly size bytes: false with errno set on a read error, or with
// errno 0 when the file ended first.
bool read_exactly(int fd, void* data, size_t size);

}  // namespace fileio
