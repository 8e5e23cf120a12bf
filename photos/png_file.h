// Writing a picture as a PNG file (with libpng), whole or not at all.
#pragma once

#include <string>

#include "photos/palette.h"
#include "photos/picture.h"

namespace photos {

// Writes picture, its colour numbers in palette's colours, as the PNG file
// path: into a temporary file in path's folder, flushed to the disk and
// then renamed to path, so that path is either the whole picture or as it
// was. An existing path is replaced only when replace is set, and a file
// that appears at path while the picture is written is never replaced
// without it. False, with error naming the file and the fault, otherwise.
bool write_png(const std::string& path, const Picture& picture, const Palette& palette, bool replace,
               std::string& error);

// From now on a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE) first removes the temporary file being written.
void remove_temporary_files_on_signals();

}  // namespace photos
