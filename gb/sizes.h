// The ROM and RAM size codes of the Game Boy header (bytes 0x148 and
// 0x149): what each code stands for, and the text the header check shows
// for it. Which codes a command accepts is the command's own rule (the
// header check refuses ROM codes above 6, the largest image a flash chip
// takes, and RAM codes above 4).
#pragma once

#include <cstdint>

namespace gb {

struct RomSize {
    uint32_t bytes;  // 32 KB << code
    const char* text;
};

// ROM size codes 0-8, 32 KB to 8 MB.
inline constexpr RomSize rom_sizes[] = {
    {0x8000, "256kBit = 32kB = 2 banks"},   {0x10000, "512kBit = 64kB = 4 banks"},
    {0x20000, "1MBit = 128kB = 8 banks"},   {0x40000, "2MBit = 256kB = 16 banks"},
    {0x80000, "4MBit = 512kB = 32 banks"},  {0x100000, "8MBit = 1MB = 64 banks"},
    {0x200000, "16MBit = 2MB = 128 banks"}, {0x400000, "32MBit = 4MB = 256 banks"},
    {0x800000, "64MBit = 8MB = 512 banks"},
};

// The entry of ROM size code, or nullptr for a code beyond the table.
constexpr const RomSize* rom_size(uint8_t code)
{
    return code < sizeof rom_sizes / sizeof rom_sizes[0] ? &rom_sizes[code] : nullptr;
}

// The 16 KB banks of an image of ROM size code (in the table).
constexpr uint32_t rom_banks(uint8_t code) { return rom_size(code)->bytes / 0x4000; }

struct RamSize {
    uint32_t bytes;
    const char* text;
};

// RAM size codes 0-5; code 4 is the 128 KB SRAM of sixteen 8 KB banks.
inline constexpr RamSize ram_sizes[] = {
    {0, "None"},
    {0x800, "16kBit = 2kB = 1 bank"},
    {0x2000, "64kBit = 8kB = 1 bank"},
    {0x8000, "256kBit = 32kB = 4 banks"},
    {0x20000, "1MBit = 128kB = 16 banks"},
    {0x10000, "512kBit = 64kB = 8 banks"},
};

// The entry of RAM size code, or nullptr for a code beyond the table.
constexpr const RamSize* ram_size(uint8_t code)
{
    return code < sizeof ram_sizes / sizeof ram_sizes[0] ? &ram_sizes[code] : nullptr;
}

}  // namespace gb
