/*
 * Lays pictures of one size out in a grid of equal cells and draws the album sheet from it. The
 * place functions derive each position from the index and the count alone, and album_sheet uses
 * them for its drawing, so the two agree.
 */
#include "photos/sheet.h"

#include <algorithm>

namespace photos {

namespace {

unsigned cell_width(unsigned width) { return width + 2 * sheet_margin; }
unsigned cell_height(unsigned height) { return height + 2 * sheet_margin + label_gap + glyph_height; }

}  // namespace

unsigned sheet_columns_for(size_t count)
{
    // At least 1, so that sheet_place does not divide by zero; 4 pictures give 4 columns, 20 give
    // 6.
    return static_cast<unsigned>(std::clamp<size_t>(count, 1, sheet_columns));
}

SheetPlace sheet_place(size_t n, size_t count, unsigned width, unsigned height)
{
    const unsigned columns = sheet_columns_for(count);
    // Picture 7 of 10 at 128 x 112 is in column 1 of row 1; cells are 136 x 130, so it lies at
    // (140, 134).
    return {.x = static_cast<unsigned>(n % columns) * cell_width(width) + sheet_margin,
            .y = static_cast<unsigned>(n / columns) * cell_height(height) + sheet_margin};
}

SheetPlace label_place(size_t n, size_t count, unsigned width, unsigned height)
{
    const SheetPlace picture = sheet_place(n, count, width, height);
    return {.x = picture.x, .y = picture.y + height + label_gap};
}

Picture album_sheet(const std::vector<SheetEntry>& entries)
{
    if (entries.empty()) return Picture();
    const unsigned width = entries[0].picture.width;
    const unsigned height = entries[0].picture.height;
    const unsigned columns = sheet_columns_for(entries.size());
    // Rounds up: 7 pictures in 6 columns give 12 / 6 = 2 rows.
    const auto rows = static_cast<unsigned>((entries.size() + columns - 1) / columns);
    Picture sheet(columns * cell_width(width), rows * cell_height(height), sheet_background);
    for (size_t n = 0; n < entries.size(); ++n) {
        const SheetPlace at = sheet_place(n, entries.size(), width, height);
        paste(sheet, entries[n].picture, at.x, at.y);
        // Drawn one pixel outside the picture, in the margin, so it covers none of the photo.
        outline(sheet, at.x - 1, at.y - 1, width + 2, height + 2, sheet_ink);
        const SheetPlace label = label_place(n, entries.size(), width, height);
        draw_text(sheet, entries[n].label, label.x, label.y, sheet_ink);
    }
    return sheet;
}

}  // namespace photos
