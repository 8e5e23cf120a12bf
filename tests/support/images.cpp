/*
 * Builds repeatable ROM images: make_image fills the buffer from the seed, writes the header over
 * that filling, then has fix_checksums derive both checksums from the finished bytes. A later
 * change to a summed byte needs fix_checksums again. The header offsets are indexed without a
 * bounds check, so an image must hold at least 0x150 bytes.
 */
#include "tests/support/images.h"

#include <algorithm>
#include <random>

namespace test {

const std::array<uint8_t, 48> game_boy_logo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

Image make_image(const ImageSpec& spec)
{
    Image image(spec.size);
    // The multiplier is odd, so different seeds start from different states; seed 1 starts from
    // 0x1D81F5CE.
    uint32_t state = spec.seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (uint32_t offset = 0; offset < spec.size; offset++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[offset] = static_cast<uint8_t>(state >> 24);
    }

    const uint8_t entry[4] = {0x00, 0xC3, 0x50, 0x01};  // nop; jp 0x0150
    std::copy(std::begin(entry), std::end(entry), image.begin() + 0x100);
    std::copy(game_boy_logo.begin(), game_boy_logo.end(), image.begin() + 0x104);
    // A shorter title is padded with zeros, a longer one cut.
    for (size_t n = 0; n < 16; n++)
        image[0x134 + n] = n < spec.title.size() ? static_cast<uint8_t>(spec.title[n]) : 0;
    image[0x144] = 0x00;
    image[0x145] = 0x00;
    image[0x146] = 0x00;
    image[0x147] = spec.type;
    image[0x148] = spec.rom_code;
    image[0x149] = spec.ram_code;
    image[0x14A] = 0x01;
    image[0x14B] = 0x33;
    image[0x14C] = 0x00;
    fix_checksums(image);
    return image;
}

uint8_t header_complement(std::span<const uint8_t> image)
{
    uint8_t x = 0;
    // With all 25 bytes zero, x goes down from 0 by 25 and wraps to 0xE7.
    for (size_t a = 0x134; a <= 0x14C; a++) x = static_cast<uint8_t>(x - image[a] - 1);
    return x;
}

uint16_t global_checksum(std::span<const uint8_t> image)
{
    uint16_t sum = 0;
    for (size_t a = 0; a < image.size(); a++)
        if (a != 0x14E && a != 0x14F) sum = static_cast<uint16_t>(sum + image[a]);
    return sum;
}

void fix_checksums(Image& image)
{
    // The complement goes first because the global sum counts byte 0x14D.
    image[0x14D] = header_complement(image);
    uint16_t sum = global_checksum(image);
    image[0x14E] = static_cast<uint8_t>(sum >> 8);
    image[0x14F] = static_cast<uint8_t>(sum & 0xFF);
}

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(gen());
    return data;
}

}  // namespace test
