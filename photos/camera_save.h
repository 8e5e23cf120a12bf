// The Pocket Camera's save: its 128 KB SRAM as kfl14 -bsc saves it, bank 0
// first.
//   0x0000  the last picture the sensor took (not an album photo)
//   0x11B2  the state vector: byte s is the album position (0-29) of the
//           photo in slot s + 1, or 0xFF when that slot holds no photo
//   0x11D0  "Magic", then the vector's checksum (2 bytes)
//   0x11D7  a second copy of the vector, "Magic" and checksum
//   0x2000  slot n (1-30) at 0x2000 + 0x1000 (n - 1): the photo (0xE00
//           bytes, 16 x 14 tiles row by row), the thumbnail (0x100 bytes,
//           4 x 4 tiles) at 0xE00, metadata from 0xF00, the photo's frame
//           number at 0xF54 and a copy of it at 0xFB0
// A tile is 8 x 8 pixels in 16 bytes, two per row: the low bit plane, then
// the high one; bit 7 is the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "photos/picture.h"

namespace photos {

inline constexpr size_t save_size = 128 * 1024;
inline constexpr unsigned slot_count = 30;
inline constexpr size_t vector_offset = 0x11B2;
inline constexpr size_t second_vector_offset = 0x11D7;
inline constexpr size_t magic_in_vector = 0x1E;  // "Magic" follows the 30 bytes of a copy
inline constexpr size_t slot_base = 0x2000;
inline constexpr size_t slot_size = 0x1000;
inline constexpr size_t thumbnail_offset = 0xE00;
inline constexpr size_t frame_number_offset = 0xF54;
inline constexpr size_t frame_copy_offset = 0xFB0;
inline constexpr uint8_t no_photo = 0xFF;

inline constexpr unsigned photo_width = 128;
inline constexpr unsigned photo_height = 112;
inline constexpr unsigned thumbnail_width = 32;
inline constexpr unsigned tile_bytes = 16;

// The picture of tiles_across x tiles_down tiles stored row by row of
// tiles in bytes (which holds at least 16 bytes per tile).
Picture decode_tiles(std::span<const uint8_t> bytes, unsigned tiles_across, unsigned tiles_down);

// The 4 KB of slot n (1-30) in a save.
std::span<const uint8_t> slot_bytes(std::span<const uint8_t> save, unsigned slot);

Picture photo_in_slot(std::span<const uint8_t> save, unsigned slot);
Picture thumbnail_in_slot(std::span<const uint8_t> save, unsigned slot);

// A photo of the album, or a deleted one.
struct AlbumPhoto {
    unsigned slot = 0;     // 1-30
    unsigned number = 0;   // its number as the Camera shows it, 1-30; 0 for a photo the vector does not list
    uint8_t position = 0;  // the vector's byte for the slot
};

// The vector's bytes are the photos' places in the album (0-29). Deleting a
// photo on the Camera makes its byte 0xFF and leaves the others as they
// were, so the places may have gaps: the Camera numbers the photos 1 to n
// in the order of their places.
struct Album {
    std::vector<AlbumPhoto> listed;   // in album order, numbered 1 to n
    std::vector<AlbumPhoto> deleted;  // the slots that hold an unlisted photo, by slot
    bool second_copy = false;         // the vector was read from its second copy
    std::vector<std::string> notes;   // what was odd in the vector, a line each
};

// Reads the album from a save of save_size bytes: from the first copy of
// the vector that carries "Magic". The checksums are not judged. False,
// with error naming the fault, when neither copy carries it.
bool read_album(std::span<const uint8_t> save, Album& album, std::string& error);

}  // namespace photos
