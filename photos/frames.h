// The frames (borders) of the Pocket Camera, from its ROM. A framed photo
// fills the Game Boy's screen: 160 x 144 pixels, 20 x 18 tiles, the photo
// on tile columns 2-17 of tile rows 2-15.
//
// The frames' pictures are in ROM banks 0x34-0x35 (file offsets
// 0xD0000-0xD7FFF). This program reads them as 18 records of 0x700 bytes,
// frame f (0-17) at 0xD0000 + 0x700 f:
//   +0x000  the frame's tile set: 80 tiles (0x500 bytes)
//   +0x500  its tile map: 20 x 18 tile numbers (0x168 bytes), the screen
//           row by row; the numbers under the photo are not used
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "photos/picture.h"

namespace photos {

inline constexpr unsigned screen_width = 160;
inline constexpr unsigned screen_height = 144;
inline constexpr unsigned screen_tiles_across = screen_width / 8;
inline constexpr unsigned screen_tiles_down = screen_height / 8;
inline constexpr unsigned photo_left = 16;  // where a framed photo starts on the screen
inline constexpr unsigned photo_top = 16;

inline constexpr unsigned frame_count = 18;
inline constexpr size_t frames_offset = 0x34 * 0x4000;
inline constexpr size_t frame_record_size = 0x700;
inline constexpr unsigned frame_tile_count = 80;
inline constexpr size_t frame_map_offset = frame_tile_count * 16;
inline constexpr size_t frames_end = frames_offset + frame_count * frame_record_size;

// The cartridge type (header byte 0x147) of the Pocket Camera.
inline constexpr uint8_t camera_cart_type = 0xFC;

// The 160 x 144 picture of frame f (0-17) of rom, its photo area in colour
// 0. False, with error naming the fault, when the ROM is too short or the
// frame's map names a tile beyond its set.
bool read_frame(std::span<const uint8_t> rom, unsigned frame, Picture& picture, std::string& error);

// photo (128 x 112) inside frame.
Picture framed(const Picture& photo, const Picture& frame);

}  // namespace photos
