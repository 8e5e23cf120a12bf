// A Pocket Camera's save RAM holding an album of test photos, as the Camera
// stores its photos: the state vector in both copies, each with "Magic"
// and its checksum (the 8-bit sum of the vector's 30 bytes added to 0x2F,
// then their XOR with 0x15); each photo in a 4 KB slot as 16 x 14 tiles
// with its 4 x 4-tile thumbnail and its frame number (at 0xF54, a copy at
// 0xFB0).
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

// Writes photos (0-30) test photos into sram (camera_sram_size bytes), as
// album photos 1 to photos; the other slots hold none. No photos: the empty
// album of a new Camera, every slot's byte 0xFF.
void write_camera_album(std::span<uint8_t> sram, unsigned photos);

// Deletes the photo in slot (1-30) as the Camera does: its byte in both
// copies of the vector 0xFF, the checksums made anew, the photo's bytes
// left in the slot. The other photos keep their places.
void delete_camera_photo(std::span<uint8_t> sram, unsigned slot);

}  // namespace sim
