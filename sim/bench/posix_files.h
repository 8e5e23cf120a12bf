// Whole-file reads and writes of a bench's files with the system's own
// calls, and error texts that name the file and the system's reason.
//
// A bench's files are its own: none is followed through a symbolic link,
// none is read unless it is a regular file of a size such a file can have
// (a FIFO would hold the open, /dev/zero would never end), and every file
// is created exclusively, so that no name planted in the bench makes a run
// write elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

std::string in_dir(const std::string& dir, const char* file);
std::string system_error(int code);

enum class FileRead : uint8_t { ok, missing, failed };

// The whole file as text; missing when it does not exist. A symbolic link,
// a file that is not regular or one of more than limit bytes fails, with
// an error that ends with fix.
FileRead read_text(const std::string& path, size_t limit, const char* fix, std::string& text,
                   std::string& error);

// Creates the file, which must not exist, and writes data; on failure the
// file is gone.
bool write_file(const std::string& path, const void* data, size_t size, std::string& error);

// Readers see the old file or the new one, never a part of either. The
// new text is written to path.tmp, made afresh (whatever that name held is
// removed first, a symbolic link as a link), then renamed over path. The
// caller holds the bench's lock, so no other run uses path.tmp meanwhile.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace sim
