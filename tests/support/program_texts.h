// kfl14's own texts as a user reads them, for tests that predict its
// output: the banner, the usage text, the start-up's reports, the chips'
// codes, the header report's cartridge type ("Not define" for a code
// without one), ROM size codes 0-6 and RAM size codes 0-4 ("" beyond), and
// the hex dump of a header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace test {

inline const std::string banner = "\n--- Parallel EPP/SPP Port to GB Varnix program version 1.4 ---\n";
inline const std::string found_at_port1 = "Tolvar card found at port1(EPP and SPP)\n";
inline const std::string no_printer_port = "No Printer Port Avialable!\a\n";
inline const std::string no_card = "\nNo Tolvar card present!!!\a\n\n";
inline const std::string no_flash = "Flash memory not present!!!\a\n";
// What "-i" shows of each chip.
inline const std::string winbond_codes = "Manufacturer Code : da\nDevice Code : 46\n";
inline const std::string macronix_codes =
    "Manufacturer Code : c2\nDevice Code : f1\nFirst 16k protection Code : 0\n";
// The header report of the default test image (64 KB, MBC5 with 32 KB RAM), as "-l", "-v" and "-b" print it.
inline const std::string header_64k =
    "checking rom information...\n"
    "Game Name = KFL14 TEST\n"
    "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n"
    "Rom size(1) = 512kBit = 64kB = 4 banks\n"
    "Ram size(3) = 256kBit = 32kB = 4 banks\n";

inline const std::string usage_text =
    "Usage: kfl14 [-option] <Filename>\n"
    "-l   : load ROM file to GB Card.\n"
    "-lsa : load 256k/1Mbits sram from PC to GB Card.\n"
    "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n"
    "-lsc : load 1Mbits sram file from PC to Pocket Camera.\n"
    "-b   : auto-detect size and backup entire GB Card to PC.\n"
    "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n"
    "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n"
    "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n"
    "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n"
    "-v   : verify file in PC with GB Card.\n"
    "-e   : erase Flash rom.\n"
    "-c   : check ROM file header.\n";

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
        {0x20, "MBC6"},
        {0x22, "MBC7+SENSOR+RUMBLE+RAM+BATTERY"},
        {0xFC, "Pocket Camera"},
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
        "None",
        "16kBit = 2kB = 1 bank",
        "64kBit = 8kB = 1 bank",
        "256kBit = 32kB = 4 banks",
        "1MBit = 128kB = 16 banks",
    };
    return code < 5 ? texts[code] : "";
}

// The dump of the 80 header bytes from 0x100 that follows "no GB data
// present!": per line of 16 bytes the offset, the bytes in hexadecimal with
// "- " before the ninth, then the bytes as characters (0x20 to 0x80 as
// themselves, others as ".").
inline std::string header_dump(const std::string& header)
{
    std::string text;
    for (unsigned line = 0; line < 5; line++) {
        char field[16];
        std::snprintf(field, sizeof field, "%04x : ", line * 16);
        text += field;
        std::string shown;
        for (unsigned k = 0; k < 16; k++) {
            const auto b = static_cast<uint8_t>(header[line * 16 + k]);
            if (k == 8) text += "- ";
            std::snprintf(field, sizeof field, "%02x ", b);
            text += field;
            shown += (b < 0x20 || b > 0x80) ? '.' : static_cast<char>(b);
        }
        text += "-> " + shown + "\n";
    }
    return text;
}

}  // namespace test
