// What a ROM image's own header says, read from the image's bytes: the
// title, the type and size codes, and both checksums as stored and as the
// bytes give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HeaderFacts {
    bool present = false;  // the image reaches past the header (0x150 bytes)
    std::string title;     // as shown (gb/shown_bytes.h)
    uint8_t cart_type = 0, rom_size = 0, ram_size = 0;
    uint8_t header_stored = 0, header_computed = 0;   // 0x14d, over 0x134-0x14c
    uint16_t global_stored = 0, global_computed = 0;  // 0x14e-0x14f big-endian, over every byte but those two
};

// The header of the size bytes at data; the global checksum over them all.
HeaderFacts header_facts(const uint8_t* data, size_t size);

// The image size the ROM size code announces (gb/sizes.h), 0 for a code
// beyond 8 MB.
uint64_t announced_size(uint8_t rom_size_code);
