// Game Boy test images: a valid header and banks that can be told apart by
// their contents, so that a wrong bank or page shows as a wrong byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The logo every cartridge carries at 0x104-0x133.
extern const std::array<uint8_t, 48> game_boy_logo;

struct TestRom {
    uint32_t size = 32 * 1024;         // any size from 0x150 bytes up
    uint8_t type = 0x00;               // cartridge type, byte 0x147
    uint8_t ram = 0x00;                // RAM size code, byte 0x149
    std::string title = "KFL14 TEST";  // at most 16 characters, 0x134-0x143
    uint32_t seed = 0;                 // another seed, other bank contents
    bool camera_frames = false;        // the Pocket Camera's 18 test frames in banks 0x34-0x35 (1M or more)
};

// The ROM size code for size bytes: the smallest n with 32 KB << n >= size,
// at most 8 (8 MB).
uint8_t rom_size_code(uint32_t size);

// The byte a test image holds at offset in bank, outside the header.
// Each 256-byte page starts with the bank number (low, high) and the page
// number within the bank; the rest of it is a hash of the address and the
// seed.
uint8_t test_rom_byte(uint32_t bank, uint32_t offset, uint32_t seed = 0);

// Header complement (byte 0x14D) of an image that holds at least 0x150 bytes.
uint8_t header_complement(std::span<const uint8_t> image);
// Global checksum (bytes 0x14E-0x14F, high byte first): the 16-bit sum of
// every byte but those two.
uint16_t global_checksum(std::span<const uint8_t> image);

// A whole image with the header filled in and both checksums right.
std::vector<uint8_t> make_test_rom(const TestRom& spec);

}  // namespace sim
