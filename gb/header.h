// The Game Boy cartridge header as the published format lays it out. Every
// offset here is a cartridge address (0x100-0x14F), which is also the
// offset in a ROM image: a copy of the header alone is read through Header
// by the same addresses. Nothing here allocates, so that the system's own
// routines can use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gb {

inline constexpr size_t header_start = 0x100;  // the entry point, 4 bytes
inline constexpr size_t logo_at = 0x104;
inline constexpr size_t logo_size = 48;
inline constexpr size_t title_at = 0x134;
inline constexpr size_t title_size = 16;
inline constexpr size_t cart_type_at = 0x147;
inline constexpr size_t rom_size_at = 0x148;
inline constexpr size_t ram_size_at = 0x149;
inline constexpr size_t header_checksum_at = 0x14D;
inline constexpr size_t global_checksum_at = 0x14E;  // 2 bytes, high byte first
inline constexpr size_t header_end = 0x150;
inline constexpr size_t header_size = header_end - header_start;

// The logo every licensed cartridge carries at 0x104-0x133: the boot ROM
// refuses a cartridge whose copy differs.
extern const uint8_t logo[logo_size];

// The 80 header bytes, wherever they lie, read by cartridge address.
class Header {
public:
    // The header of a ROM image (or of a bank 0 in a buffer).
    static constexpr Header in_image(const uint8_t* image) { return Header(image + header_start); }
    // A copy of the header alone: its byte 0x100 + k at copy[k].
    static constexpr Header copy_at(const uint8_t* copy) { return Header(copy); }

    constexpr uint8_t operator[](size_t address) const { return first_[address - header_start]; }
    constexpr const uint8_t* at(size_t address) const { return first_ + (address - header_start); }

private:
    explicit constexpr Header(const uint8_t* first) : first_(first) {}
    const uint8_t* first_;
};

bool logo_matches(Header header);

// The byte 0x14D must hold: x = x - byte - 1 over 0x134-0x14C, from 0.
uint8_t header_checksum(Header header);

// The global checksum the header states (0x14E high, 0x14F low).
uint16_t stored_global_checksum(Header header);

// sum plus the size bytes of an image that lie at image offsets from
// offset on, without the two bytes of the stored global checksum; the
// 16-bit sum wraps. Summed from 0 over the whole image, part by part or at
// once, this is the image's global checksum.
uint16_t add_to_global_checksum(uint16_t sum, const uint8_t* bytes, size_t size, size_t offset);

}  // namespace gb
