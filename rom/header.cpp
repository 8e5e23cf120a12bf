// The Game Boy cartridge header (0x100-0x14F): logo, title, type and size
// codes, header complement; the global checksum of an image file; the hex
// dump of the start of mix.
#include "rom/header.h"

#include <cstdio>
#include <cstring>

#include "common/shown_text.h"
#include "common/state.h"
#include "link/bus.h"
#include "link/link.h"
#include "rom/image_file.h"

// The boot ROM refuses a cartridge whose copy differs.
const uint8_t gb_logo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

namespace {

struct cart_type_text {
    uint8_t code;
    const char* text;
};

constexpr cart_type_text cart_type_define[] = {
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

constexpr const char* rom_size_define[7] = {
    "256kBit = 32kB = 2 banks", "512kBit = 64kB = 4 banks", "1MBit = 128kB = 8 banks",
    "2MBit = 256kB = 16 banks", "4MBit = 512kB = 32 banks", "8MBit = 1MB = 64 banks",
    "16MBit = 2MB = 128 banks",
};

// Code 4 is the 128 KB SRAM of sixteen 8 KB banks.
constexpr const char* ram_size_define[5] = {
    "None",
    "16kBit = 2kB = 1 bank",
    "64kBit = 8kB = 1 bank",
    "256kBit = 32kB = 4 banks",
    "1MBit = 128kB = 16 banks",
};

const char* cart_type_name(uint8_t code)
{
    for (const cart_type_text& entry : cart_type_define)
        if (entry.code == code) return entry.text;
    return "Not define";
}

// An MBC1 cartridge over 512 KB needs the upper bank bits for banks above 0x1F.
bool is_mbc1_expanded() { return cart_type > 0 && cart_type < 4 && rom_size > 4; }

// Prints the 16 title bytes at title up to their first zero byte, a
// control character among them as "." (common/shown_text.h).
void show_game_name(const uint8_t* title)
{
    char game_name[17];
    std::memcpy(game_name, title, 16);
    game_name[16] = '\0';
    for (char& c : game_name) c = shown_char(c);
    std::printf("Game Name = %s\n", game_name);
}

char dump_char(uint8_t byte) { return (byte < 0x20 || byte > 0x80) ? '.' : static_cast<char>(byte); }

void dump_chars(uint16_t from, uint16_t count)
{
    std::printf("-> ");
    for (uint16_t n = 0; n < count; n++) std::printf("%c", dump_char(mix.buffer[from + n]));
    std::printf("\n");
}

}  // namespace

uint8_t check_header(char mode)
{
    if (mode != 0) {
        // Bank 0 is fixed at 0x0000-0x3FFF, so the header needs no bank
        // register write.
        for (i = 0x100; i < 0x150; i++) {
            set_adr(i);
            mix.buffer[i - 0x100] = read_data();
        }
        check_card_echo();
    } else {
        if (open_read() != 0) return 0xFF;
        std::memmove(mix.buffer, mix.buffer + 0x100, 0x50);
    }
    return check_card();
}

uint8_t open_read()
{
    if (open_rom_image(true) != 0) return 0xFF;
    if (read_16k_file() != 0) {
        std::printf("load file error\n");
        return 0xFF;
    }
    close_file();
    return 0;
}

uint8_t check_card()
{
    // Header byte 0x100 + k is mix byte k.
    const uint8_t* header = mix.buffer;

    std::printf("checking rom information...\n");

    header_ok = 1;
    for (i = 0; i < 48; i++) {
        if (header[4 + i] != gb_logo[i]) {
            header_ok = 0;
            break;
        }
    }
    if (header_ok == 0) {
        std::printf("no GB data present!\a\n");
        disp_buffer(80);
        return 0xFF;
    }

    show_game_name(header + 0x34);

    cart_type = header[0x47];
    std::printf("Cartridge type(%d) = %s\n", cart_type, cart_type_name(cart_type));

    rom_size = header[0x48];
    if (rom_size > 6) {
        std::printf("Rom size error!!! (%d)\n", rom_size);
        return 0xFF;
    }
    std::printf("Rom size(%d) = %s\n", rom_size, rom_size_define[rom_size]);

    ram_size = header[0x49];
    if (ram_size > 4) {
        std::printf("Ram size error!!! (%d)\n", ram_size);
        return 0xFF;
    }
    std::printf("Ram size(%d) = %s\n", ram_size, ram_size_define[ram_size]);

    if (is_mbc1_expanded()) mbc1_exp = 1;

    gcrc = static_cast<uint16_t>(header[0x4E] * 256 + header[0x4F]);

    // 0xD3 plus the fixed logo's sum is 0x19, so this is the published
    // header checksum over 0x134-0x14C.
    uint16_t sum = 0xD3;
    for (i = 0x04; i <= 0x4C; i++) sum = static_cast<uint16_t>(sum + header[i]);
    uint8_t stored = header[0x4D];
    if (((sum + stored) & 0xFF) != 0) {
        unsigned correct = (256u - (sum % 256u)) % 256u;
        std::printf("Error Complement($%x), Correct Complement($%x)\a\n", stored, correct);
    }
    return 0;
}

uint8_t chk_gcrc()
{
    if (open_rom_image(false) != 0) return 0xFF;

    uint16_t sum_gcrc = 0;
    for (uint8_t page = 0; page < num_page; page++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            return 0xFF;
        }
        for (i = 0; i < 0x4000; i++) {
            // The stored checksum does not count in its own sum.
            if (page == 0 && (i == 0x14E || i == 0x14F)) continue;
            sum_gcrc = static_cast<uint16_t>(sum_gcrc + mix.buffer[i]);
        }
    }
    close_file();

    if (gcrc != sum_gcrc) std::printf("Error Checksum($%x), Correct Checksum($%x)\a\n", gcrc, sum_gcrc);
    return 0;
}

void chk_dsp_name(char chk)
{
    // Bank 0 of the image is in mix as it is in the cartridge.
    show_game_name(mix.buffer + 0x134);
    cart_type = mix.buffer[0x147];
    rom_size = mix.buffer[0x148];
    if (is_mbc1_expanded() && chk != 0) mbc1_exp = 1;
}

void disp_buffer(uint16_t disp_len)
{
    for (uint16_t k = 0; k < disp_len; k++) {
        uint16_t column = k % 16;
        if (column == 0) std::printf("%04x : ", k);
        if (column == 8) std::printf("- ");
        std::printf("%02x ", mix.buffer[k]);
        if (column == 15) dump_chars(static_cast<uint16_t>(k - 15), 16);
    }

    uint16_t rest = disp_len % 16;
    if (rest != 0) {
        for (uint16_t column = rest; column < 16; column++) {
            if (column == 8) std::printf("- ");
            std::printf("   ");
        }
        dump_chars(static_cast<uint16_t>(disp_len - rest), rest);
    }
}
