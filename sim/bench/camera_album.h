// A Pocket Camera's save RAM holding an album of test photos, as the Camera
// stores its photos: the state vector with "Magic" in both copies, each
// photo in a 4 KB slot as 16 x 14 tiles with its 4 x 4-tile thumbnail and
// its frame number. The vector's checksums are left at 0.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

inline constexpr unsigned camera_slots = 30;
inline constexpr uint32_t camera_sram_size = 128 * 1024;

// The slot (1-30) that holds album photo number (1-30): the photos are
// spread over the slots, so that album order is not slot order.
unsigned camera_test_slot(unsigned number);

// The colour number (0 lightest - 3 darkest) of pixel (x, y) of test photo
// number: blocks of four shades whose size tells the photos apart, under a
// top band of as many bars as the photo's number.
uint8_t camera_test_pixel(unsigned number, unsigned x, unsigned y);

// The frame test photo number was taken with (0-17).
uint8_t camera_test_frame(unsigned number);

// Writes photos (1-30) test photos into sram (camera_sram_size bytes), as
// album photos 1 to photos; the other slots hold none.
void write_camera_album(std::span<uint8_t> sram, unsigned photos);

}  // namespace sim
