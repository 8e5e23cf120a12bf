// What a cartridge's header says of its save: the RAM its RAM size code
// announces, the MBC2's cells, the MBC3's clock, the MBC7's EEPROM, and
// the mappers kfl14 cannot reach the save of.
#pragma once

#include <cstdint>

enum save_kind : uint8_t {
    save_none,         // the header announces no save
    save_ram,          // an SRAM of ram_bytes
    save_mbc2,         // the MBC2's 512 cells of 4 bits
    save_eeprom,       // the MBC7's 256-byte EEPROM
    save_unreachable,  // a mapper kfl14 cannot reach the save of
};

struct save_shape {
    save_kind kind;
    uint32_t ram_bytes;  // the RAM (save_ram), 512 cells (save_mbc2) or 256 bytes (save_eeprom)
    bool clock;          // an MBC3 clock follows the RAM in the save
    // A flash cartridge carries a game whose header names a clock (or an
    // EEPROM) that the flash cartridge's mapper does not have.
    bool clock_missing;
    const char* mapper;  // the mapper's name, for messages
};

// Reads 0x100-0x14F of the cartridge (bank 0, fixed) into cart_header
// with one burst through the start of mix, and sets cart_type, rom_size
// and ram_size. False when the logo is not there: no header to go by.
bool read_cart_header();

// The save the header in cart_header announces, on this cartridge (a
// flash cartridge when eeprom_type is not 0).
save_shape header_save_shape();

// The bytes of RAM size code code: 0, 2 KB, 8 KB, 32 KB, 128 KB, 64 KB;
// 0xFFFFFFFF for a code beyond 5.
uint32_t ram_code_bytes(uint8_t code);

// "32 KB" or "512 bytes" into text.
void size_words(uint32_t bytes, char* text, unsigned size);
