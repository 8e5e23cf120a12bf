// The texts of kfl14's header report as a user reads them, for tests that
// predict its output: the cartridge type ("Not define" for a code without
// one), the ROM size codes 0-6 and the RAM size codes 0-4 ("" beyond).
#pragma once

namespace test {

inline const char* cart_type_text(unsigned code)
{
    struct Entry {
        unsigned code;
        const char* text;
    };
    static const Entry table[] = {
        {0x00, "ROM only"},
        {0x01, "ROM+MBC1"},
        {0x02, "ROM+MBC1+RAM"},
        {0x03, "ROM+MBC1+RAM+BATTERY"},
        {0x05, "ROM+MBC"},
        {0x06, "ROM+MBC2+BATTERY"},
        {0x08, "ROM+RAM"},
        {0x09, "ROM+RAM+BATTERY"},
        {0x0B, "ROM+MMM01"},
        {0x0C, "ROM+MMM01+SRAM"},
        {0x0D, "ROM+MMM01+SRAM+BATTERY"},
        {0x0F, "ROM+MBC3+TIMER+BATTERY"},
        {0x10, "ROM+MBC3+TIMER+RAM+BATTERY"},
        {0x11, "ROM+MBC3"},
        {0x12, "ROM+MBC3+RAM"},
        {0x13, "ROM+MBC3+RAM+BATTERY"},
        {0x19, "ROM+MBC5"},
        {0x1A, "ROM+MBC5+RAM"},
        {0x1B, "ROM+MBC5+RAM+BATTERY"},
        {0x1C, "ROM+MBC5+RUMBLE"},
        {0x1D, "ROM+MBC5+RUMBLE+SRAM"},
        {0x1E, "ROM+MBC5+RUMBLE+SRAM+BATTERY"},
        {0x1F, "Pocker Camera"},
        {0xFD, "Bandai TAMA5"},
        {0xFE, "Hudson HuC-3"},
        {0xFF, "Hudson HuC-1"},
    };
    for (const Entry& e : table)
        if (e.code == code) return e.text;
    return "Not define";
}

inline const char* rom_size_text(unsigned code)
{
    static const char* const texts[] = {
        "256kBit = 32kB = 2 banks", "512kBit = 64kB = 4 banks", "1MBit = 128kB = 8 banks",
        "2MBit = 256kB = 16 banks", "4MBit = 512kB = 32 banks", "8MBit = 1MB = 64 banks",
        "16MBit = 2MB = 128 banks",
    };
    return code < 7 ? texts[code] : "";
}

// Code 4 passes the RAM size test without a text of the header format's
// own; kfl14 names it by the size the code stands for.
inline const char* ram_size_text(unsigned code)
{
    static const char* const texts[] = {
        "None", "16kBit = 2kB = 1 bank", "64kBit = 8kB = 1 bank", "256kBit = 32kB = 4 banks",
        "1MBit = 128kB = 16 banks",
    };
    return code < 5 ? texts[code] : "";
}

}  // namespace test
