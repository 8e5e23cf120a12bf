/*
 * Fills a save RAM with an album of computed test photos and can delete one again. Each photo's
 * number decides its slot, its pixels and its frame, so the expected contents can be worked out
 * again without reading the SRAM. Two copies of a vector, one byte per slot, say which photo a
 * slot holds, with 0xFF for none. Both copies carry checksums, which have to be rewritten after
 * the last change to the vector.
 */
#include "sim/bench/camera_album.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

constexpr uint32_t vector_offset = 0x11B2;
constexpr uint32_t second_vector_offset = 0x11D7;
constexpr uint32_t slot_base = 0x2000;
constexpr uint32_t slot_size = 0x1000;
constexpr uint32_t thumbnail_offset = 0xE00;
constexpr uint32_t frame_number_offset = 0xF54;
constexpr uint32_t frame_copy_offset = 0xFB0;
constexpr char magic[] = {'M', 'a', 'g', 'i', 'c'};
// Counted from the start of a copy: the slot bytes, the 5 magic bytes, then the sum and the
// parity.
constexpr uint32_t checksum_offset = camera_slots + sizeof magic;

void write_checksums(std::span<uint8_t> sram)
{
    for (uint32_t copy : {vector_offset, second_vector_offset}) {
        uint8_t sum = 0x2F;
        uint8_t parity = 0x15;
        for (unsigned n = 0; n < camera_slots; ++n) {
            sum = static_cast<uint8_t>(sum + sram[copy + n]);
            parity = static_cast<uint8_t>(parity ^ sram[copy + n]);
        }
        sram[copy + checksum_offset] = sum;
        sram[copy + checksum_offset + 1] = parity;
    }
}

// Stores a picture of tiles_across x tiles_down tiles, row by row of tiles,
// each tile row as its low bit plane and then its high one, bit 7 leftmost.
template <typename Pixel>
void store_tiles(std::span<uint8_t> out, unsigned tiles_across, unsigned tiles_down, Pixel pixel)
{
    // Each tile takes 16 bytes, so out must hold 16 x tiles_across x tiles_down. With 16 tiles
    // across, tile 17 starts at x = 8, y = 8.
    for (unsigned tile = 0; tile < tiles_across * tiles_down; ++tile)
        for (unsigned row = 0; row < 8; ++row) {
            uint8_t low = 0;
            uint8_t high = 0;
            for (unsigned column = 0; column < 8; ++column) {
                const uint8_t colour = pixel(tile % tiles_across * 8 + column, tile / tiles_across * 8 + row);
                low = static_cast<uint8_t>(low << 1 | (colour & 1));
                high = static_cast<uint8_t>(high << 1 | (colour >> 1 & 1));
            }
            out[tile * 16 + row * 2] = low;
            out[tile * 16 + row * 2 + 1] = high;
        }
}

}  // namespace

// Numbers start at 1. Photos get different slots only while camera_slots has no factor in common
// with 7.
unsigned camera_test_slot(unsigned number) { return (number - 1) * 7 % camera_slots + 1; }

uint8_t camera_test_pixel(unsigned number, unsigned x, unsigned y)
{
    // The top strip shows the number as bars 3 pixels wide: photo 3 has them at x = 0-2, 4-6 and
    // 8-10.
    if (y < 8) return x < 4 * number && x % 4 != 3 && y >= 2 && y < 6 ? 3 : 0;
    // The two sizes together differ for every number: photo 8 has blocks 12 wide and 8 high, so
    // the pixel at x = 12, y = 16 has colour (1 + 1) % 4 = 2.
    const unsigned width = 4 + number % 6 * 4;
    const unsigned height = 4 + number / 6 * 4;
    return static_cast<uint8_t>((x / width + (y - 8) / height) % 4);
}

uint8_t camera_test_frame(unsigned number) { return static_cast<uint8_t>((number - 1) % 18); }

void write_camera_album(std::span<uint8_t> sram, unsigned photos)
{
    for (uint32_t copy : {vector_offset, second_vector_offset}) {
        std::fill_n(sram.begin() + copy, camera_slots, uint8_t{0xFF});
        std::memcpy(sram.data() + copy + camera_slots, magic, sizeof magic);
    }
    for (unsigned number = 1; number <= std::min(photos, camera_slots); ++number) {
        const unsigned slot = camera_test_slot(number);
        for (uint32_t copy : {vector_offset, second_vector_offset})
            sram[copy + slot - 1] = static_cast<uint8_t>(number - 1);
        std::span<uint8_t> bytes = sram.subspan(slot_base + slot_size * (slot - 1), slot_size);
        // 16 x 14 tiles fill 0xE00 bytes, ending exactly where the thumbnail starts.
        store_tiles(bytes, 16, 14,
                    [number](unsigned x, unsigned y) { return camera_test_pixel(number, x, y); });
        // The thumbnail: every fourth pixel of every fourth row; the rows
        // below the photo's last repeat it.
        store_tiles(bytes.subspan(thumbnail_offset), 4, 4, [number](unsigned x, unsigned y) {
            return camera_test_pixel(number, x * 4, std::min(y * 4, 111u));
        });
        bytes[frame_number_offset] = camera_test_frame(number);
        bytes[frame_copy_offset] = camera_test_frame(number);
    }
    write_checksums(sram);
}

void delete_camera_photo(std::span<uint8_t> sram, unsigned slot)
{
    // Only the vector entries change: the picture stays in its slot and the other photos keep
    // their numbers.
    for (uint32_t copy : {vector_offset, second_vector_offset}) sram[copy + slot - 1] = 0xFF;
    write_checksums(sram);
}

}  // namespace sim
