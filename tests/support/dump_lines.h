// The line kfl14 writes on standard error after a dump, with the file's
// CRC32 and SHA-1 taken from zlib and OpenSSL directly, for the cases that
// expect it.
#pragma once

#include <cstddef>
#include <string>

namespace test {

// "kfl14: NAME: N bytes, CRC32 x, SHA-1 y\n" for the file dir/name.
std::string hash_line(const std::string& dir, const std::string& name);

// The line for the first size bytes of the file, after "-ba": the part
// that the image's header announces.
std::string hash_line(const std::string& dir, const std::string& name, size_t size);

// text with every "{hashes NAME}" replaced by hash_line(dir, NAME), and
// every "{hashes NAME SIZE}" by hash_line(dir, NAME, SIZE).
std::string with_hash_lines(std::string text, const std::string& dir);

// The pattern of a hash line for name (a regular expression's text, name
// taken literally).
std::string hash_line_pattern(const std::string& name);

}  // namespace test
