/*
 * Draws the ROM's frames as full-screen pictures and matches photos with them. read_frames checks
 * the ROM's length and title, then has read_frame build each picture by walking the frame's map:
 * border_place says where a map byte belongs, and the tile it names is decoded and pasted there.
 * frame_of_slot reads a photo's frame number from the save, and framed lays the photo over the
 * chosen picture. The ROM's cartridge type is not looked at here.
 */
#include "photos/frames.h"

#include <algorithm>
#include <cstdio>

#include "photos/camera_save.h"

namespace photos {

namespace {

constexpr size_t title_offset = 0x134;
constexpr size_t title_size = 16;
// The map's three parts add up to the border: 80 bytes here and 28 for each side make 136.
constexpr unsigned top_and_bottom = 4 * screen_tiles_across;  // map bytes of rows 0, 1, 16 and 17
constexpr unsigned side_tiles = 2 * (photo_height / 8);       // map bytes of one side

std::string hex(size_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

// The header's title: up to 16 bytes, ended by the first 0.
std::string rom_title(std::span<const uint8_t> rom)
{
    const auto title = rom.subspan(title_offset, title_size);
    return std::string(title.begin(), std::find(title.begin(), title.end(), uint8_t{0}));
}

// On a bad tile number the picture is left partly drawn, so it is of use only when this returns
// true.
bool read_frame(std::span<const uint8_t> rom, unsigned frame, Picture& picture, std::string& error)
{
    const size_t at = frame_offset(frame);
    const std::span<const uint8_t> bytes = rom.subspan(at, frame_size);
    picture = Picture(screen_width, screen_height);
    for (unsigned n = 0; n < border_tiles; ++n) {
        const uint8_t tile = bytes[frame_map_offset + n];
        const TilePlace place = border_place(n);
        // Checked before the tile is cut out: a number of 96 or more would take map bytes or the
        // next frame's data for pixels.
        if (tile >= frame_tile_count) {
            error = "frame " + std::to_string(frame) + " (at " + hex(at) + ") names tile " +
                    std::to_string(tile) + " for column " + std::to_string(place.column) + ", row " +
                    std::to_string(place.row) + " (map byte " + hex(frame_map_offset + n) +
                    "), and a frame holds 96 tiles (0-95): its frames are not laid out as the Camera's";
            return false;
        }
        paste(picture, decode_tiles(bytes.subspan(tile * tile_bytes, tile_bytes), 1, 1), place.column * 8,
              place.row * 8);
    }
    return true;
}

}  // namespace

// Frame 12 is the fourth of the second bank: 0xD0000 + 0x4000 + 3 * 0x688 = 0xD5398.
size_t frame_offset(unsigned frame)
{
    return frames_offset + frame / frames_per_bank * frame_bank_size + frame % frames_per_bank * frame_size;
}

TilePlace border_place(unsigned n)
{
    if (n < top_and_bottom) {
        const unsigned row = n / screen_tiles_across;
        // The third and fourth runs of 20 belong to the bottom of the screen: byte 45 has row 2
        // and column 5, and row 2 becomes 18 - 4 + 2 = 16.
        return {.column = n % screen_tiles_across, .row = row < 2 ? row : screen_tiles_down - 4 + row};
    }
    n -= top_and_bottom;
    // The side must be chosen before the remainder below drops it. Byte 111 becomes 31 here, which
    // is the right side; 31 % 28 = 3 then gives column 19, row 3.
    const unsigned first_column = n < side_tiles ? 0 : screen_tiles_across - 2;
    n %= side_tiles;
    return {.column = first_column + n % 2, .row = photo_top / 8 + n / 2};
}

bool read_frames(std::span<const uint8_t> rom, std::vector<Picture>& frames, std::string& error)
{
    frames.clear();
    if (rom.size() < frames_end) {
        error = "the ROM holds " + std::to_string(rom.size()) +
                " bytes, too few for the frames of banks 0x34-0x35: give the Camera's whole ROM";
        return false;
    }
    // The title lies well within the length checked above, so it can be read without a further
    // test.
    if (rom_title(rom).starts_with(hello_kitty_title)) {
        error = std::string("its title is \"") + hello_kitty_title +
                "\", the Hello Kitty edition's, whose 25 frames are laid out otherwise: only the frames of "
                "the international and Japanese Cameras are drawn";
        return false;
    }
    frames.resize(frame_count);
    for (unsigned frame = 0; frame < frame_count; ++frame)
        if (!read_frame(rom, frame, frames[frame], error)) return false;
    return true;
}

FrameChoice frame_of_slot(std::span<const uint8_t> save, unsigned slot)
{
    const std::span<const uint8_t> bytes = slot_bytes(save, slot);
    FrameChoice choice{.first = bytes[frame_number_offset], .copy = bytes[frame_copy_offset]};
    // The copy is consulted only when the first byte is out of range; two valid bytes that differ
    // are settled in favour of the first.
    choice.offset = choice.first < frame_count ? frame_number_offset : frame_copy_offset;
    choice.number = bytes[choice.offset];
    choice.found = choice.number < frame_count;
    // With neither byte valid, number and offset go back to the first byte, so the result does not
    // depend on the copy.
    if (!choice.found) {
        choice.offset = frame_number_offset;
        choice.number = choice.first;
    }
    return choice;
}

Picture framed(const Picture& photo, const Picture& frame)
{
    // Works on a copy, since one frame may serve several photos.
    Picture screen = frame;
    paste(screen, photo, photo_left, photo_top);
    return screen;
}

}  // namespace photos
