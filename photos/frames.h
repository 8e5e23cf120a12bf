// The frames (borders) of the Pocket Camera, from its ROM. A framed photo
// fills the Game Boy's screen: 160 x 144 pixels, 20 x 18 tiles, the photo
// on tile columns 2-17 of tile rows 2-15.
//
// The 18 standard frames lie in ROM banks 0x34 and 0x35, nine to a bank:
// frame f (0-17) at 0xD0000 + 0x688 f for f < 9, at 0xD4000 + 0x688 (f - 9)
// from 9. A frame is
//   +0x000  its 96 tiles (0x600 bytes)
//   +0x600  its map: the tile number (0-95) of each of the border's 136
//           tile places, in this order:
//             0x50 bytes  screen rows 0, 1, 16 and 17, 20 tiles each
//             0x1C bytes  the left border: columns 0 and 1 of rows 2-15,
//                         row by row, column 0 first
//             0x1C bytes  the right border: columns 18 and 19, the same way
// The Hello Kitty edition keeps other frames elsewhere.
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
inline constexpr unsigned frames_per_bank = 9;
inline constexpr size_t frames_offset = 0x34 * 0x4000;
inline constexpr size_t frame_bank_size = 0x4000;
inline constexpr size_t frame_size = 0x688;
inline constexpr unsigned frame_tile_count = 96;
inline constexpr size_t frame_map_offset = frame_tile_count * 16;
inline constexpr unsigned border_tiles = 136;
inline constexpr size_t frames_end = frames_offset + frame_bank_size + frames_per_bank * frame_size;

// The cartridge type (header byte 0x147) of the Pocket Camera.
inline constexpr uint8_t camera_cart_type = 0xFC;
// The title of the Hello Kitty edition, whose frames are laid out otherwise.
inline constexpr char hello_kitty_title[] = "POCKETCAMERA_SN";

// Where frame f (0-17) starts in the ROM.
size_t frame_offset(unsigned frame);

struct TilePlace {
    unsigned column, row;  // on the 20 x 18 tile screen
};

// The screen tile that byte n (0-135) of a frame's map is for.
TilePlace border_place(unsigned n);

// The 160 x 144 pictures of the 18 frames of rom, each with its photo area
// in colour 0. False, with error naming what was found, when the ROM is too
// short, is the Hello Kitty edition's, or a frame's map names a tile beyond
// its 96.
bool read_frames(std::span<const uint8_t> rom, std::vector<Picture>& frames, std::string& error);

// The frame a photo was taken with: the byte at 0xF54 of its slot, or its
// copy at 0xFB0 when 0xF54 names no frame.
struct FrameChoice {
    unsigned number = 0;  // 0-17 when found; else the byte at 0xF54
    bool found = false;   // false: neither byte names a frame
    size_t offset = 0;    // the slot's byte it was read from
    uint8_t first = 0;    // the byte at 0xF54
    uint8_t copy = 0;     // the byte at 0xFB0
};
FrameChoice frame_of_slot(std::span<const uint8_t> save, unsigned slot);

// photo (128 x 112) inside frame.
Picture framed(const Picture& photo, const Picture& frame);

}  // namespace photos
