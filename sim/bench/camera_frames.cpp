#include "sim/bench/camera_frames.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace sim {

namespace {

constexpr unsigned tiles_per_frame = 96;
constexpr uint32_t map_offset = tiles_per_frame * 16;
constexpr unsigned border_places = 136;

// Digits of three by five pixels, one row a byte, bit 2 the leftmost pixel;
// drawn twice the size.
constexpr std::array<std::array<uint8_t, 5>, 10> digits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};
constexpr unsigned digit_scale = 2;
constexpr unsigned digit_advance = 4 * digit_scale;

// Whether (x, y) is inked by number written from (left, top).
bool in_number(unsigned number, unsigned left, unsigned top, unsigned x, unsigned y)
{
    if (x < left || y < top || y >= top + 5 * digit_scale) return false;
    const std::string text = std::to_string(number);
    const unsigned n = (x - left) / digit_advance;
    const unsigned column = (x - left) % digit_advance / digit_scale;
    if (n >= text.size() || column >= 3) return false;
    const uint8_t row = digits[static_cast<unsigned>(text[n] - '0')][(y - top) / digit_scale];
    return (row >> (2 - column) & 1) != 0;
}

uint32_t frame_start(unsigned frame)
{
    return frame < 9 ? 0xD0000 + 0x688 * frame : 0xD4000 + 0x688 * (frame - 9);
}

// The screen tile (column, row) of border place n, in the map's order.
std::array<unsigned, 2> border_tile(unsigned n)
{
    if (n < 80) return {n % 20, n / 20 < 2 ? n / 20 : 14 + n / 20};
    n -= 80;
    return {(n < 28 ? 0 : 18) + n % 2, 2 + n % 28 / 2};
}

// A tile's 16 bytes: for each row its low bit plane, then its high one,
// bit 7 the leftmost pixel.
std::array<uint8_t, 16> tile_bytes(unsigned frame, unsigned column, unsigned row)
{
    std::array<uint8_t, 16> bytes{};
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            const uint8_t colour = camera_test_frame_pixel(frame, column * 8 + x, row * 8 + y);
            bytes[y * 2] = static_cast<uint8_t>(bytes[y * 2] << 1 | (colour & 1));
            bytes[y * 2 + 1] = static_cast<uint8_t>(bytes[y * 2 + 1] << 1 | (colour >> 1));
        }
    return bytes;
}

}  // namespace

uint8_t camera_test_frame_pixel(unsigned frame, unsigned x, unsigned y)
{
    if (in_number(frame, 4, 3, x, y) || in_number(frame, 128, 131, x, y)) return 3;
    return static_cast<uint8_t>(((x + 2 * y) / 4 + frame) % 3);
}

void write_camera_frames(std::span<uint8_t> rom)
{
    for (unsigned frame = 0; frame < camera_frames; ++frame) {
        std::span<uint8_t> bytes = rom.subspan(frame_start(frame), map_offset + border_places);
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
        // The frame's tiles are its border's, each kept once.
        std::vector<std::array<uint8_t, 16>> tiles;
        for (unsigned n = 0; n < border_places; ++n) {
            const auto [column, row] = border_tile(n);
            const std::array<uint8_t, 16> tile = tile_bytes(frame, column, row);
            auto found = std::find(tiles.begin(), tiles.end(), tile);
            if (found == tiles.end()) found = tiles.insert(tiles.end(), tile);
            const auto number = static_cast<uint8_t>(found - tiles.begin());
            bytes[map_offset + n] = number;
            std::copy(tile.begin(), tile.end(), bytes.begin() + number * 16);
        }
    }
}

}  // namespace sim
