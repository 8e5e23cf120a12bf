// The album sheet: the pictures of an album side by side in rows, each
// outlined, its label (the album number) under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photos/picture.h"

namespace photos {

struct SheetEntry {
    Picture picture;  // all of a sheet's pictures have one size
    std::string label;
};

inline constexpr unsigned sheet_columns = 6;
inline constexpr unsigned sheet_margin = 4;     // between a picture and its cell's edge
inline constexpr unsigned label_gap = 3;        // between a picture and its label
inline constexpr uint8_t sheet_background = 0;  // colour numbers
inline constexpr uint8_t sheet_ink = 3;         // the outlines and the labels

struct SheetPlace {
    unsigned x, y;
};

// The columns of a sheet of count pictures.
unsigned sheet_columns_for(size_t count);

// Where the top left corner of picture n (from 0) lies on a sheet of
// count pictures of width x height.
SheetPlace sheet_place(size_t n, size_t count, unsigned width, unsigned height);

// Where the label of that picture starts.
SheetPlace label_place(size_t n, size_t count, unsigned width, unsigned height);

Picture album_sheet(const std::vector<SheetEntry>& entries);

}  // namespace photos
