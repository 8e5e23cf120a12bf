/*
 * Enlarges, combines and draws on pictures of colour numbers held in memory. Picture's at and set
 * check no bounds, so the functions here limit their own loops to the right and bottom edges.
 * Coordinates are unsigned, so nothing can start left of or above a picture. Text comes from a
 * small bitmap font that glyph searches by character.
 */
#include "photos/picture.h"

#include <algorithm>
#include <array>

namespace photos {

namespace {

// One row of a glyph per byte, bit 4 the leftmost of its five pixels.
struct Glyph {
    char c;
    std::array<uint8_t, glyph_height> rows;
};

// For example the top row of '1' is 0x04, binary 00100, which sets only the middle of the five
// pixels. Small letters have no entry and so are not drawn.
constexpr Glyph font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* glyph(char c)
{
    for (const Glyph& g : font)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

Picture scaled(const Picture& picture, unsigned scale)
{
    Picture big(picture.width * scale, picture.height * scale);
    // Walks the target and divides back to the source: at scale 3, columns 0 to 2 read source
    // column 0 and columns 3 to 5 read column 1.
    for (unsigned y = 0; y < big.height; ++y)
        for (unsigned x = 0; x < big.width; ++x) big.set(x, y, picture.at(x / scale, y / scale));
    return big;
}

void paste(Picture& picture, const Picture& part, unsigned x, unsigned y)
{
    for (unsigned row = 0; row < part.height && y + row < picture.height; ++row)
        for (unsigned column = 0; column < part.width && x + column < picture.width; ++column)
            picture.set(x + column, y + row, part.at(column, row));
}

// The corner (x, y) must lie inside the picture, and width and height must be at least 1, since
// bottom - 1 and right - 1 are used as coordinates.
void outline(Picture& picture, unsigned x, unsigned y, unsigned width, unsigned height, uint8_t colour)
{
    // A rectangle that reaches too far is closed at the picture's edge: x 10 and width 20 in a
    // picture 25 wide give right = 25, so the right side is drawn in column 24.
    const unsigned right = std::min(x + width, picture.width);
    const unsigned bottom = std::min(y + height, picture.height);
    for (unsigned column = x; column < right; ++column) {
        picture.set(column, y, colour);
        picture.set(column, bottom - 1, colour);
    }
    for (unsigned row = y; row < bottom; ++row) {
        picture.set(x, row, colour);
        picture.set(right - 1, row, colour);
    }
}

bool has_glyph(char c) { return glyph(c) != nullptr; }

void draw_text(Picture& picture, std::string_view text, unsigned x, unsigned y, uint8_t colour)
{
    for (char c : text) {
        const Glyph* g = glyph(c);
        // A null g skips the drawing but not the advance below, which leaves the blank. Only set
        // bits are drawn, so the background shows through between the strokes.
        for (unsigned row = 0; g && row < glyph_height && y + row < picture.height; ++row)
            for (unsigned column = 0; column < glyph_width && x + column < picture.width; ++column)
                if (g->rows[row] & (0x10u >> column)) picture.set(x + column, y + row, colour);
        x += glyph_advance;
    }
}

}  // namespace photos
