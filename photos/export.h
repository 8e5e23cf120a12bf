// The run of kfl14-photos: a Pocket Camera save's photos written as PNG
// files, with the album sheet.
#pragma once

#include <cstdio>
#include <string>

#include "photos/palette.h"

namespace photos {

struct ExportOptions {
    std::string save;
    std::string dir = ".";
    Palette palette = named_palettes()[0].colours;
    unsigned scale = 1;
    bool all = false;         // the deleted photos too
    bool thumbnails = false;  // each photo's thumbnail too
    bool force = false;       // existing files are replaced
    bool verbose = false;     // a line on err for each photo: its slot, its place in the vector, its frame
    std::string frames;       // the Camera's ROM, whose frames are drawn around the photos; empty: none
};

inline constexpr unsigned largest_scale = 8;

// Writes the files, printing a line on out for each file written, and
// every refusal and oddity as a line starting "kfl14-photos: " on err.
// Returns the exit code: 0, or 1 when the run was refused or failed; what
// was written before a failure is whole, and nothing else was left.
int export_photos(const ExportOptions& options, std::FILE* out, std::FILE* err);

}  // namespace photos
