// What the tests of kfl14-photos make and read: Camera saves and ROMs built
// from known pixels, and the PNG files decoded with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photos/palette.h"
#include "photos/picture.h"

namespace phototest {

// A picture of width x height whose colour numbers follow seed.
photos::Picture known_picture(unsigned width, unsigned height, unsigned seed);

// The picture's tiles, row by row of tiles: for each tile row the low bit
// plane, then the high one, bit 7 the leftmost pixel.
std::vector<uint8_t> tiles_of(const photos::Picture& picture);

// A 128 KB Camera save: "Magic" in both copies of the state vector, every
// slot empty (0xFF) and holding no picture.
struct Save {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128 * 1024, 0x00);
    Save();
    // Slot (1-30) holds the known photo and thumbnail of seed slot; listed
    // at album position (0-29) in both copies, or unlisted (0xFF).
    void put(unsigned slot, uint8_t position, uint8_t frame = 0);
    // The slot's frame byte at 0xF54 and its copy at 0xFB0.
    void set_frame_bytes(unsigned slot, uint8_t first, uint8_t copy);
    void damage_first_copy();  // "Magic" broken, the vector garbage
    void damage_second_copy();
};

photos::Picture photo_of_slot(unsigned slot);
photos::Picture thumbnail_of_slot(unsigned slot);

// A 1 MB Camera ROM (cartridge type 0xFC) laid out as the Camera's: 18
// frames of 96 tiles of known pixels, each followed by the map of its
// border; the rest of the ROM 0xFF.
std::vector<uint8_t> camera_rom(const std::string& title = "GAMEBOYCAMERA");
// Where frame f starts in that ROM, and where its map byte for the border
// tile at (column, row) lies (from the frame's start).
size_t frame_at(unsigned frame);
size_t map_byte_at(unsigned column, unsigned row);
// Pixel (x, y) of the frame f on the 160 x 144 screen, outside the photo.
uint8_t frame_pixel(unsigned frame, unsigned x, unsigned y);

// A decoded PNG file.
struct Png {
    bool ok = false;
    std::string error;
    unsigned width = 0;
    unsigned height = 0;
    bool colour_mapped = false;  // stored with a palette
    unsigned colours = 0;        // its entries
    std::vector<uint8_t> rgb;    // 3 bytes per pixel
    photos::Rgb at(unsigned x, unsigned y) const
    {
        const size_t n = (size_t{y} * width + x) * 3;
        return {rgb[n], rgb[n + 1], rgb[n + 2]};
    }
};
Png read_png(const std::string& path);

// The first pixel where png differs from picture (scaled scale times) in
// palette, as "(x, y): got ..., want colour n"; empty when none does.
// (left, top) is where the picture lies in png.
std::string first_difference(const Png& png, const photos::Picture& picture, const photos::Palette& palette,
                             unsigned scale = 1, unsigned left = 0, unsigned top = 0);

}  // namespace phototest
