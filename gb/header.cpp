#include "gb/header.h"

#include <cstring>

namespace gb {

const uint8_t logo[logo_size] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

bool logo_matches(Header header) { return std::memcmp(header.at(logo_at), logo, logo_size) == 0; }

uint8_t header_checksum(Header header)
{
    uint8_t x = 0;
    for (size_t at = title_at; at < header_checksum_at; ++at) x = static_cast<uint8_t>(x - header[at] - 1);
    return x;
}

uint16_t stored_global_checksum(Header header)
{
    return static_cast<uint16_t>(header[global_checksum_at] << 8 | header[global_checksum_at + 1]);
}

uint16_t add_to_global_checksum(uint16_t sum, const uint8_t* bytes, size_t size, size_t offset)
{
    for (size_t n = 0; n < size; ++n) {
        const size_t at = offset + n;
        if (at == global_checksum_at || at == global_checksum_at + 1) continue;
        sum = static_cast<uint16_t>(sum + bytes[n]);
    }
    return sum;
}

}  // namespace gb
