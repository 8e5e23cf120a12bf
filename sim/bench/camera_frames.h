// The frames (borders) of a Pocket Camera test ROM, laid out as the
// Camera's own ROM holds its 18 standard frames: nine to a 16 KB bank in
// banks 0x34 and 0x35, frame f at 0xD0000 + 0x688 f (f < 9) or 0xD4000 +
// 0x688 (f - 9); each frame 96 tiles (16 bytes each) and then the tile
// numbers of the border's 136 places on the 20 x 18 tile screen: rows 0, 1,
// 16 and 17, then columns 0-1 of rows 2-15, then columns 18-19 (row by
// row, the left column first).
#pragma once

#include <cstdint>
#include <span>

namespace sim {

inline constexpr unsigned camera_frames = 18;
// The end of the last frame: a test ROM needs this many bytes for them.
inline constexpr uint32_t camera_frames_end = 0xD4000 + 9 * 0x688;

// The colour number (0 lightest - 3 darkest) of pixel (x, y) of test frame
// f on the 160 x 144 screen, outside the photo (x 16-143, y 16-127):
// diagonal stripes of colours 0-2, shifted by f, and f written in colour 3
// at the top left and the bottom right.
uint8_t camera_test_frame_pixel(unsigned frame, unsigned x, unsigned y);

// Writes the 18 test frames into rom (camera_frames_end bytes or more).
void write_camera_frames(std::span<uint8_t> rom);

}  // namespace sim
