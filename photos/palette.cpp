/*
 * Turns the text of a palette option into four colours. A name in the table is tried first; other
 * text is split at its commas, and each piece goes through parse_colour, which reads its digits
 * with hex_digit. The caller's palette is assigned only once the whole text has been accepted.
 */
#include "photos/palette.h"

#include <cctype>

namespace photos {

namespace {

constexpr NamedPalette palettes[] = {
    {.name = "grey",
     .description = "the Camera's own: white, light grey, dark grey, black",
     .colours = {{{0xFF, 0xFF, 0xFF}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0x00, 0x00, 0x00}}}},
    {.name = "dmg",
     .description = "the green screen of the first Game Boy",
     .colours = {{{0x9B, 0xBC, 0x0F}, {0x8B, 0xAC, 0x0F}, {0x30, 0x62, 0x30}, {0x0F, 0x38, 0x0F}}}},
};

// Gives 0 to 15, or -1 for any other character. The cast is needed because tolower is undefined
// for a negative char.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool parse_colour(std::string text, Rgb& colour)
{
    // Only one leading # is dropped; the six digits must then be all that is left, so blanks
    // around a colour are refused.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6) return false;
    uint8_t bytes[3];
    for (size_t n = 0; n < 3; ++n) {
        const int high = hex_digit(text[2 * n]);
        const int low = hex_digit(text[2 * n + 1]);
        if (high < 0 || low < 0) return false;
        // For example e0 gives 14 and 0, so 14 << 4 | 0 = 224.
        bytes[n] = static_cast<uint8_t>(high << 4 | low);
    }
    colour = {bytes[0], bytes[1], bytes[2]};
    return true;
}

}  // namespace

std::span<const NamedPalette> named_palettes() { return palettes; }

bool parse_palette(const std::string& text, Palette& palette, std::string& error)
{
    for (const NamedPalette& named : palettes)
        if (text == named.name) {
            palette = named.colours;
            return true;
        }
    Palette colours;
    size_t start = 0;
    for (size_t n = 0; n < colours.size(); ++n) {
        const size_t comma = text.find(',', start);
        const bool last = n + 1 == colours.size();
        // A comma must follow each of the first three colours and none the fourth, so three or
        // five colours both fail. This test comes first, so comma - start is computed only when a
        // comma was found.
        if ((comma == std::string::npos) != last ||
            !parse_colour(text.substr(start, last ? std::string::npos : comma - start), colours[n])) {
            std::string names;
            for (const NamedPalette& named : palettes) names += std::string(named.name) + ", ";
            error = "--palette " + text + ": give " + names +
                    "or four colours as hexadecimal RGB from the lightest to the darkest, "
                    "such as e0f8d0,88c070,346856,081820";
            return false;
        }
        // With seven-character steps start goes 0, 7, 14, 21. After the last colour npos + 1 wraps
        // to 0, which is not used because the loop ends.
        start = comma + 1;
    }
    palette = colours;
    return true;
}

}  // namespace photos
