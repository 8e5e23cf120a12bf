/*
 * Builds Game Boy ROM images whose bytes are computable from bank, offset and seed, so expected
 * contents need no stored copy. make_test_rom fills the image through test_rom_byte, then lays
 * optional camera frames and the header over it. The checksums come last because they sum bytes
 * written before them.
 */
#include "sim/bench/test_rom.h"

#include <algorithm>

#include "sim/bench/camera_frames.h"

namespace sim {

const std::array<uint8_t, 48> game_boy_logo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

namespace {

constexpr uint32_t bank_bytes = 0x4000;
constexpr size_t logo_at = 0x104;
constexpr size_t title_at = 0x134;
constexpr size_t title_bytes = 16;
constexpr size_t type_at = 0x147;
constexpr size_t rom_code_at = 0x148;
constexpr size_t ram_code_at = 0x149;
constexpr size_t destination_at = 0x14A;
constexpr size_t complement_at = 0x14D;
constexpr size_t checksum_at = 0x14E;
constexpr size_t header_end = 0x150;

}  // namespace

uint8_t rom_size_code(uint32_t size)
{
    // 40000 bytes gives 1, as 32 KB is too small and 64 KB holds it; sizes above 8 MB stop at 8.
    uint8_t n = 0;
    while (n < 8 && (uint64_t{32 * 1024} << n) < size) ++n;
    return n;
}

uint8_t test_rom_byte(uint32_t bank, uint32_t offset, uint32_t seed)
{
    // Bank 0x123 at offsets 0x200 to 0x202 gives 0x23, 0x01, 0x02.
    switch (offset & 0xFF) {
    case 0: return static_cast<uint8_t>(bank);
    case 1: return static_cast<uint8_t>(bank >> 8);
    case 2: return static_cast<uint8_t>(offset >> 8);
    default: break;
    }
    uint32_t x = bank * bank_bytes + offset;
    x ^= seed * 0x27D4EB2Fu;
    x *= 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    x ^= x >> 13;
    return static_cast<uint8_t>(x >> 24);
}

uint8_t header_complement(std::span<const uint8_t> image)
{
    uint8_t x = 0;
    // Covers 0x134-0x14C, 25 bytes, modulo 256; if all were zero the result would be 0xE7.
    for (size_t a = title_at; a < complement_at; ++a) x = static_cast<uint8_t>(x - image[a] - 1);
    return x;
}

uint16_t global_checksum(std::span<const uint8_t> image)
{
    uint16_t sum = 0;
    for (size_t a = 0; a < image.size(); ++a)
        if (a != checksum_at && a != checksum_at + 1) sum = static_cast<uint16_t>(sum + image[a]);
    return sum;
}

std::vector<uint8_t> make_test_rom(const TestRom& spec)
{
    // A smaller size still gets 0x150 bytes, which keeps the header writes below in bounds.
    std::vector<uint8_t> image(std::max<size_t>(spec.size, header_end));
    for (size_t a = 0; a < image.size(); ++a)
        image[a] = test_rom_byte(static_cast<uint32_t>(a / bank_bytes), static_cast<uint32_t>(a % bank_bytes),
                                 spec.seed);

    // An image too short for the frames silently goes without them.
    if (spec.camera_frames && image.size() >= camera_frames_end) write_camera_frames(image);

    // Entry point: nop; jp 0x0150.
    std::fill(image.begin() + 0x100, image.begin() + header_end, uint8_t{0});
    image[0x101] = 0xC3;
    image[0x102] = 0x50;
    image[0x103] = 0x01;
    std::copy(game_boy_logo.begin(), game_boy_logo.end(), image.begin() + logo_at);
    // A longer title is cut; a shorter one keeps the zeros filled in above.
    std::copy_n(spec.title.begin(), std::min(spec.title.size(), title_bytes), image.begin() + title_at);
    image[type_at] = spec.type;
    image[rom_code_at] = rom_size_code(spec.size);
    image[ram_code_at] = spec.ram;
    image[destination_at] = 0x01;
    // Must precede the global checksum, which includes this byte.
    image[complement_at] = header_complement(image);
    uint16_t sum = global_checksum(image);
    image[checksum_at] = static_cast<uint8_t>(sum >> 8);
    image[checksum_at + 1] = static_cast<uint8_t>(sum);
    return image;
}

}  // namespace sim
