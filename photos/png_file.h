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

// Removes the temporary file being written, if any: the stop path of the
// program (process/signals.h) runs it. write_png makes the poll point
// (platform/poll.h) before and after each picture, never while its
// temporary file exists.
void drop_temporary_file();

}  // namespace photos
