// A picture as the Game Boy holds it: every pixel a colour number 0-3, 0
// the lightest shade and 3 the darkest. The palette gives the numbers their
// colours only when a picture is written.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace photos {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> pixels;  // width x height colour numbers, row by row from the top

    Picture() = default;
    Picture(unsigned w, unsigned h, uint8_t colour = 0) : width(w), height(h), pixels(size_t{w} * h, colour)
    {
    }

    uint8_t at(unsigned x, unsigned y) const { return pixels[size_t{y} * width + x]; }
    void set(unsigned x, unsigned y, uint8_t colour) { pixels[size_t{y} * width + x] = colour; }
};

// Each pixel made a square of scale x scale pixels.
Picture scaled(const Picture& picture, unsigned scale);

// Copies part onto picture with its top left corner at (x, y); what falls
// outside picture is cut off.
void paste(Picture& picture, const Picture& part, unsigned x, unsigned y);

// A rectangle's outline, one pixel wide.
void outline(Picture& picture, unsigned x, unsigned y, unsigned width, unsigned height, uint8_t colour);

// The built-in font: digits, capitals and the blank, 5 x 7 pixels each,
// drawn 6 pixels apart.
inline constexpr unsigned glyph_width = 5;
inline constexpr unsigned glyph_height = 7;
inline constexpr unsigned glyph_advance = 6;

// Whether the font draws c.
bool has_glyph(char c);

// Draws text with its top left corner at (x, y) in colour; characters the
// font lacks are drawn as blanks.
void draw_text(Picture& picture, std::string_view text, unsigned x, unsigned y, uint8_t colour);

}  // namespace photos
