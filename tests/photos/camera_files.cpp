/*
 * Builds the Camera saves and ROMs the photo tests feed to the programs, and reads back the PNG
 * files that come out. All pixels come from one hash of a seed and a place, so a test can work out
 * the expected picture again instead of storing it. Pictures become tile bytes, which are laid
 * into a save slot or a ROM frame at the Camera's offsets; frame pixels are found through the same
 * border order that wrote the frame maps. Decoded files are then held against the expected picture
 * pixel by pixel.
 */
#include "tests/photos/camera_files.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace phototest {

namespace {

// Where the two copies of the state vector start. They lie 37 bytes apart: 30 bytes of positions,
// the 5 of "Magic" and 2 of checksum.
constexpr size_t vector_at[] = {0x11B2, 0x11D7};

// A colour number 0-3 that depends on nothing but its arguments. The shifts bring high bits down
// before the last mask keeps the low two; unsigned overflow wraps and is part of the mixing.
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

// Width and height must be multiples of 8, as whole tiles are read. A tile takes 16 bytes, so a
// 128 x 112 photo gives 16 * 14 * 16 = 0xE00 bytes.
std::vector<uint8_t> tiles_of(const photos::Picture& picture)
{
    std::vector<uint8_t> bytes;
    for (unsigned top = 0; top < picture.height; top += 8)
        for (unsigned left = 0; left < picture.width; left += 8)
            for (unsigned y = top; y < top + 8; ++y) {
                // Each pixel shifts the earlier ones left, so the leftmost ends in bit 7. A row of
                // colours 3 1 0 2 0 0 0 0 gives low 0xC0 and high 0x90.
                unsigned low = 0;
                unsigned high = 0;
                for (unsigned x = left; x < left + 8; ++x) {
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
    // The two bytes behind each "Magic", where the bench keeps its checksum, stay 0x00 here.
    for (size_t at : vector_at) {
        std::memset(bytes.data() + at, 0xFF, 30);
        std::memcpy(bytes.data() + at + 30, "Magic", 5);
    }
}

photos::Picture photo_of_slot(unsigned slot) { return known_picture(128, 112, slot); }
// Adding 100 keeps the seeds of thumbnails (101-130) apart from those of photos (1-30), so one
// slot's photo cannot pass for another slot's thumbnail.
photos::Picture thumbnail_of_slot(unsigned slot) { return known_picture(32, 32, 100 + slot); }

void Save::put(unsigned slot, uint8_t position, uint8_t frame)
{
    // Slots count from 1: slot 1 starts at 0x2000, and slot 30 at 0x1F000 fills the last 0x1000
    // bytes of the save.
    const size_t base = 0x2000 + 0x1000 * (slot - 1);
    const std::vector<uint8_t> photo = tiles_of(photo_of_slot(slot));
    const std::vector<uint8_t> thumbnail = tiles_of(thumbnail_of_slot(slot));
    std::memcpy(bytes.data() + base, photo.data(), photo.size());
    // The thumbnail follows the photo directly: 4 * 4 tiles of 16 bytes, 0xE00 to 0xEFF, which
    // stays clear of the frame bytes.
    std::memcpy(bytes.data() + base + 0xE00, thumbnail.data(), thumbnail.size());
    set_frame_bytes(slot, frame, frame);
    // The vector is indexed by slot and holds the album position, not the other way round: slot 8
    // shown first puts 0 at index 7.
    for (size_t at : vector_at) bytes[at + slot - 1] = position;
}

void Save::set_frame_bytes(unsigned slot, uint8_t first, uint8_t copy)
{
    const size_t base = 0x2000 + 0x1000 * (slot - 1);
    bytes[base + 0xF54] = first;
    bytes[base + 0xFB0] = copy;
}

void Save::damage_first_copy()
{
    // The garbage is a believable full album, slot n + 1 at position n, so a reader that ignored
    // the broken word would list thirty photos.
    for (unsigned n = 0; n < 30; ++n) bytes[vector_at[0] + n] = static_cast<uint8_t>(n);
    bytes[vector_at[0] + 30] = 'm';
}

// Offset 34 is the last letter of "Magic"; the 30 positions before it stay as they were.
void Save::damage_second_copy() { bytes[vector_at[1] + 34] = 'C'; }

size_t frame_at(unsigned frame)
{
    // A frame takes 0x688 bytes: 96 tiles of 16 bytes (0x600) and 136 map bytes. Nine fit in a
    // 0x4000-byte bank and a tenth would not, so frame 9 starts the next bank.
    return frame < 9 ? 0xD0000 + 0x688 * frame : 0xD4000 + 0x688 * (frame - 9);
}

namespace {

// The border's 136 tile places in the order of a frame's map: rows 0, 1,
// 16 and 17 whole, then columns 0-1 of rows 2-15, then columns 18-19.
std::vector<std::pair<unsigned, unsigned>> border_in_map_order()
{
    std::vector<std::pair<unsigned, unsigned>> places;  // column, row
    for (unsigned row : {0u, 1u, 16u, 17u})
        for (unsigned column = 0; column < 20; ++column) places.emplace_back(column, row);
    // The four whole rows took places 0-79. Columns 0-1 take 80-107 and columns 18-19 take
    // 108-135, so (18, 2) is place 108.
    for (unsigned first : {0u, 18u})
        for (unsigned row = 2; row < 16; ++row)
            for (unsigned column = first; column < first + 2; ++column) places.emplace_back(column, row);
    return places;
}

}  // namespace

size_t map_byte_at(unsigned column, unsigned row)
{
    const auto places = border_in_map_order();
    for (size_t n = 0; n < places.size(); ++n)
        if (places[n] == std::pair{column, row}) return 0x600 + n;
    // No border tile is there. A real answer is at least 0x600, so 0 cannot be mistaken for one.
    return 0;
}

namespace {

// The tile frame f's map names for its n-th border place: every one of
// the 96 is used, in an order of its own for each frame.
unsigned map_tile(unsigned frame, unsigned n) { return (n * 7 + frame * 5) % 96; }
// 96 seeds for each frame, from 1000 up, so no two tiles of the 18 frames share a seed, nor does a
// tile share one with a slot's photo or thumbnail.
unsigned tile_seed(unsigned frame, unsigned tile) { return 1000 + 96 * frame + tile; }

}  // namespace

// Follows the map as a reader of the ROM would. Pixel (150, 20) of frame 0 lies in tile (18, 2),
// place 108; the map names tile 756 % 96 = 84 there, and its pixel (6, 4) is the answer.
uint8_t frame_pixel(unsigned frame, unsigned x, unsigned y)
{
    const auto places = border_in_map_order();
    for (unsigned n = 0; n < places.size(); ++n)
        if (places[n] == std::pair{x / 8, y / 8})
            return mixed(tile_seed(frame, map_tile(frame, n)), x % 8, y % 8);
    return 0;  // under the photo
}

std::vector<uint8_t> camera_rom(const std::string& title)
{
    std::vector<uint8_t> rom(1024 * 1024, 0xFF);
    // The header area is cleared first; the title and the three bytes below are then written into
    // it.
    std::fill(rom.begin() + 0x100, rom.begin() + 0x150, uint8_t{0});
    std::copy(title.begin(), title.end(), rom.begin() + 0x134);
    rom[0x147] = 0xFC;
    rom[0x148] = 0x05;
    rom[0x149] = 0x04;
    const auto places = border_in_map_order();
    for (unsigned frame = 0; frame < 18; ++frame) {
        const size_t at = frame_at(frame);
        for (unsigned tile = 0; tile < 96; ++tile) {
            const std::vector<uint8_t> bytes = tiles_of(known_picture(8, 8, tile_seed(frame, tile)));
            std::memcpy(rom.data() + at + tile * 16, bytes.data(), 16);
        }
        for (unsigned n = 0; n < places.size(); ++n)
            rom[at + 0x600 + n] = static_cast<uint8_t>(map_tile(frame, n));
    }
    return rom;
}

Png read_png(const std::string& path)
{
    Png png;
    png_image image;
    // libpng's simplified reader wants the struct zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        png.error = path + ": " + image.message;
        return png;
    }
    // Must be read before the format is overwritten below: until then it tells how the file is
    // stored, afterwards what the decoder is to deliver.
    png.colour_mapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png.colours = image.colormap_entries;
    image.format = PNG_FORMAT_RGB;
    png.width = image.width;
    png.height = image.height;
    // The size macro works from image.format, so it has to follow the change to RGB, which gives 3
    // bytes per pixel.
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0) {
        png.error = path + ": " + image.message;
        png_image_free(&image);
        return png;
    }
    png.ok = true;
    return png;
}

// Compares just the area the scaled picture covers; the size of png and what lies around that area
// are for the caller to check.
std::string first_difference(const Png& png, const photos::Picture& picture, const photos::Palette& palette,
                             unsigned scale, unsigned left, unsigned top)
{
    for (unsigned y = 0; y < picture.height * scale; ++y)
        for (unsigned x = 0; x < picture.width * scale; ++x) {
            // The division turns each source pixel into a scale x scale block: at scale 2, x = 4
            // and x = 5 both read source column 2.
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
