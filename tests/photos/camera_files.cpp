/*
 * Makes Camera saves and ROMs from computed pixels and checks decoded PNG files against the same
 * pixels. mixed() turns a seed and a position into a colour; known_picture() fills a picture with
 * it, tiles_of() encodes the picture as Game Boy tiles, and Save and camera_rom() put those bytes
 * where a Camera keeps them. A test can thus compute the expected picture again from the slot or
 * frame number and hand it to first_difference() with the output of read_png(). Photos, thumbnails
 * and frame tiles use separate seed ranges (from 1, 101 and 1000), so one taken for another shows
 * up.
 */
#include "tests/photos/camera_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace phototest {

namespace {

// Where the two copies of the state vector begin. Each is 30 bytes, one for each slot, with
// "Magic" right after it.
constexpr size_t vector_at[] = {0x11B2, 0x11D7};

// The arithmetic is unsigned and wraps, so the same arguments give the same colour, 0 to 3, on
// every run.
uint8_t mixed(unsigned seed, unsigned x, unsigned y)
{
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<uint8_t>(h & 3);
}

std::string rgb_text(photos::Rgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

}  // namespace

photos::Picture known_picture(unsigned width, unsigned height, unsigned seed)
{
    photos::Picture picture(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) picture.set(x, y, mixed(seed, x, y));
    return picture;
}

// Width and height must be multiples of 8. A 128 x 112 photo makes 224 tiles of 16 bytes, 0xE00 in
// all; a 32 x 32 thumbnail makes 0x100.
std::vector<uint8_t> tiles_of(const photos::Picture& picture)
{
    std::vector<uint8_t> bytes;
    for (unsigned top = 0; top < picture.height; top += 8)
        for (unsigned left = 0; left < picture.width; left += 8)
            for (unsigned y = top; y < top + 8; ++y) {
                unsigned low = 0;
                unsigned high = 0;
                for (unsigned x = left; x < left + 8; ++x) {
                    // Shifting left moves the first pixel up to bit 7. A row of colours 1, 2, 3
                    // and five 0s gives low 0xA0 and high 0x60.
                    low = low << 1 | (picture.at(x, y) & 1u);
                    high = high << 1 | (picture.at(x, y) >> 1);
                }
                bytes.push_back(static_cast<uint8_t>(low));
                bytes.push_back(static_cast<uint8_t>(high));
            }
    return bytes;
}

Save::Save()
{
    for (size_t at : vector_at) {
        std::memset(bytes.data() + at, 0xFF, 30);
        std::memcpy(bytes.data() + at + 30, "Magic", 5);
    }
}

photos::Picture photo_of_slot(unsigned slot) { return known_picture(128, 112, slot); }
photos::Picture thumbnail_of_slot(unsigned slot) { return known_picture(32, 32, 100 + slot); }

void Save::put(unsigned slot, uint8_t position, uint8_t frame)
{
    // Slot 1 starts at 0x2000 and slot 30 at 0x1F000, so the last slot ends exactly at 128 KB. The
    // thumbnail follows straight after the photo's 0xE00 bytes.
    const size_t base = 0x2000 + 0x1000 * (slot - 1);
    const std::vector<uint8_t> photo = tiles_of(photo_of_slot(slot));
    const std::vector<uint8_t> thumbnail = tiles_of(thumbnail_of_slot(slot));
    std::memcpy(bytes.data() + base, photo.data(), photo.size());
    std::memcpy(bytes.data() + base + 0xE00, thumbnail.data(), thumbnail.size());
    bytes[base + 0xFB0] = frame;
    // The vector is indexed by slot and holds the album position, not the other way round.
    for (size_t at : vector_at) bytes[at + slot - 1] = position;
}

void Save::damage_first_copy()
{
    // The garbage is 0 to 29, a believable album order, so a reader that ignored the broken
    // "Magic" would list pictures instead of failing visibly.
    for (unsigned n = 0; n < 30; ++n) bytes[vector_at[0] + n] = static_cast<uint8_t>(n);
    bytes[vector_at[0] + 30] = 'm';
}

// Byte 34 is the last letter of "Magic". The vector itself stays intact, so this copy can be
// refused for its mark alone.
void Save::damage_second_copy() { bytes[vector_at[1] + 34] = 'C'; }

// Must follow the same map formula and seeds as camera_rom(). Pixel (17, 9) of frame 2 lies in
// column 2, row 1, so it is pixel (1, 1) of tile 2 + 20 + 2 = 24.
uint8_t frame_pixel(unsigned frame, unsigned x, unsigned y)
{
    const unsigned tile = (x / 8 + 20 * (y / 8) + frame) % 80;
    return mixed(1000 + tile, x % 8, y % 8);
}

std::vector<uint8_t> camera_rom()
{
    std::vector<uint8_t> rom(1024 * 1024, 0x00);
    rom[0x147] = 0xFC;
    for (unsigned frame = 0; frame < 18; ++frame) {
        // A frame takes 0x500 bytes of tiles and 360 of map, which fits its 0x700. The tiles are
        // the same in every frame, so frames differ by their maps alone.
        const size_t record = 0xD0000 + 0x700 * frame;
        for (unsigned tile = 0; tile < 80; ++tile) {
            const std::vector<uint8_t> bytes = tiles_of(known_picture(8, 8, 1000 + tile));
            std::memcpy(rom.data() + record + tile * 16, bytes.data(), 16);
        }
        for (unsigned n = 0; n < 20 * 18; ++n)
            rom[record + 0x500 + n] = static_cast<uint8_t>((n + frame) % 80);
    }
    return rom;
}

Png read_png(const std::string& path)
{
    Png png;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        png.error = path + ": " + image.message;
        return png;
    }
    // The stored format has to be noted before image.format is set to RGB, which makes libpng
    // expand a palette while reading.
    png.colour_mapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.colours = image.colormap_entries;
    image.format = PNG_FORMAT_RGB;
    png.width = image.width;
    png.height = image.height;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0) {
        png.error = path + ": " + image.message;
        png_image_free(&image);
        return png;
    }
    png.ok = true;
    return png;
}

// The area compared must lie inside png, since at() does not check its arguments. Each colour is
// expected in a block of scale x scale pixels.
std::string first_difference(const Png& png, const photos::Picture& picture, const photos::Palette& palette,
                             unsigned scale, unsigned left, unsigned top)
{
    for (unsigned y = 0; y < picture.height * scale; ++y)
        for (unsigned x = 0; x < picture.width * scale; ++x) {
            const uint8_t colour = picture.at(x / scale, y / scale);
            const photos::Rgb got = png.at(left + x, top + y);
            if (got != palette[colour]) {
                std::ostringstream where;
                where << "(" << left + x << ", " << top + y << "): got " << rgb_text(got) << ", want colour "
                      << unsigned{colour} << " " << rgb_text(palette[colour]);
                return where.str();
            }
        }
    return "";
}

}  // namespace phototest
