// Whole-file reads and writes with the system's own calls, and error texts
// that name the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

std::string in_dir(const std::string& dir, const char* file);
std::string system_error(int code);

enum class FileRead : uint8_t { ok, missing, failed };

// The whole file as text; missing when it does not exist.
FileRead read_text(const std::string& path, std::string& text, std::string& error);

// Creates or truncates the file and writes data; on failure the file is gone.
bool write_file(const std::string& path, const void* data, size_t size, std::string& error);

// Readers see the old file or the new one, never a part of either.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace sim
