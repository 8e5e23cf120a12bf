// Game Boy ROM images for the tests: the published header format, with its
// logo, header complement and global checksum written out here on their own
// so that the tool's and the simulator's copies are checked against them.
// Also seeded random bytes for save files and flash contents.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test {

using Image = std::vector<uint8_t>;

// The logo every cartridge carries at 0x104-0x133.
extern const std::array<uint8_t, 48> game_boy_logo;

struct ImageSpec {
    uint32_t size = 0x8000;
    uint8_t type = 0x00;              // cartridge type code, 0x147
    uint8_t rom_code = 0x00;          // ROM size code, 0x148
    uint8_t ram_code = 0x00;          // RAM size code, 0x149
    std::string title = "TESTIMAGE";  // up to 16 bytes, zero bytes allowed
    uint32_t seed = 1;                // varies the contents outside the header
};

// An image whose header passes, both checksums right. Every byte outside
// the header differs from bank to bank, so a bank read from the wrong place
// never matches; another seed gives other contents.
Image make_image(const ImageSpec& spec);

// The header complement (0x14D) over 0x134-0x14C, and the global checksum
// (0x14E-0x14F, high byte first): the 16-bit sum of every other byte.
uint8_t header_complement(std::span<const uint8_t> image);
uint16_t global_checksum(std::span<const uint8_t> image);
// Writes both into the image.
void fix_checksums(Image& image);

// size bytes from a generator seeded with seed.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed);

}  // namespace test
