// The colours a picture's colour numbers 0-3 (lightest to darkest) are
// written in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace photos {

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 4>;

struct NamedPalette {
    const char* name;
    const char* description;
    Palette colours;
};

// The palettes --palette knows by name; the first is the default.
std::span<const NamedPalette> named_palettes();

// A palette's name, or four colours as hexadecimal RGB from the lightest to
// the darkest, separated by commas ("e0f8d0,88c070,346856,081820", each
// with or without a leading #). False, with error saying what to give,
// otherwise.
bool parse_palette(const std::string& text, Palette& palette, std::string& error);

}  // namespace photos
