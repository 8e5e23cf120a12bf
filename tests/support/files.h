// Whole files read and written at once, a directory's contents for checking
// that something changed nothing, and the process's open descriptors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
// The file made or emptied, then data; a failure is a test failure.
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
void write_text(const std::string& path, const std::string& text);
// Replaces the first occurrence of from in the file; false when there is none.
bool replace_in_file(const std::string& path, const std::string& from, const std::string& to);
bool file_exists(const std::string& path);
// The byte at offset in the file set to value; false when that cannot be done.
bool poke(const std::string& path, uint64_t offset, uint8_t value);

// Every entry under dir (recursively) with its contents ("<dir>" for
// directories), for checking that something changed nothing.
std::map<std::string, std::string> snapshot(const std::string& dir);

// Whether a lock (flock) is held on the file or directory at path, as the
// kernel lists it (a bench's lock is its directory's); never takes the lock.
bool locked_elsewhere(const std::string& path);

// One line of text: not empty, with no newline in it.
bool one_line(const std::string& text);
// The lines of text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

// Descriptors open in this process: a routine that leaves a file open
// raises the count.
int open_fd_count();

}  // namespace test
