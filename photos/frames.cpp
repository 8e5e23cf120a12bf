/*
 * Builds a frame's picture from its ROM record and sets a photo inside it. read_frame follows the
 * record's tile map, decodes each tile it names from the same record and pastes it at its place on
 * the screen. The cells that the photo will cover are left out, and framed fills them.
 */
#include "photos/frames.h"

#include "photos/camera_save.h"

namespace photos {

namespace {

bool under_photo(unsigned column, unsigned row)
{
    return column >= photo_left / 8 && column < (photo_left + photo_width) / 8 && row >= photo_top / 8 &&
           row < (photo_top + photo_height) / 8;
}

}  // namespace

bool read_frame(std::span<const uint8_t> rom, unsigned frame, Picture& picture, std::string& error)
{
    if (rom.size() < frames_end) {
        error = "the ROM holds " + std::to_string(rom.size()) +
                " bytes, too few for the frames of banks 0x34-0x35: give the Camera's whole ROM";
        return false;
    }
    // frame must be below frame_count: the size check above covers only those records.
    const std::span<const uint8_t> record =
        rom.subspan(frames_offset + frame * frame_record_size, frame_record_size);
    picture = Picture(screen_width, screen_height);
    for (unsigned row = 0; row < screen_tiles_down; ++row)
        for (unsigned column = 0; column < screen_tiles_across; ++column) {
            // Skipped before the tile number is looked at, so an unused number under the photo
            // cannot make the frame fail.
            if (under_photo(column, row)) continue;
            const uint8_t tile = record[frame_map_offset + row * screen_tiles_across + column];
            if (tile >= frame_tile_count) {
                error = "frame " + std::to_string(frame) + " names tile " + std::to_string(tile) +
                        " at column " + std::to_string(column) + ", row " + std::to_string(row) +
                        ", beyond its 80: is this the Camera's ROM?";
                return false;
            }
            paste(picture, decode_tiles(record.subspan(tile * tile_bytes, tile_bytes), 1, 1), column * 8,
                  row * 8);
        }
    return true;
}

Picture framed(const Picture& photo, const Picture& frame)
{
    // Drawn on a copy, so that the caller can use the same frame for the next photo.
    Picture screen = frame;
    paste(screen, photo, photo_left, photo_top);
    return screen;
}

}  // namespace photos
