// The Game Boy cartridge header (0x100-0x14F): logo, title, type and size
// codes, header complement; the global checksum of an image file; the hex
// dump of the start of mix.
#include "rom/header.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "gb/header.h"
#include "gb/shown_bytes.h"
#include "gb/sizes.h"
#include "link/bus.h"
#include "link/link.h"
#include "rom/image_file.h"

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

const char* cart_type_name(uint8_t code)
{
    for (const cart_type_text& entry : cart_type_define)
        if (entry.code == code) return entry.text;
    return "Not define";
}

// An MBC1 cartridge over 512 KB needs the upper bank bits for banks above 0x1F.
bool is_mbc1_expanded() { return cart_type > 0 && cart_type < 4 && rom_size > 4; }

// The title up to its first zero byte, a control character in it as "."
// (gb/shown_bytes.h).
void show_game_name(gb::Header header)
{
    char game_name[gb::title_size + 1];
    gb::game_name(header, game_name);
    std::printf("Game Name = %s\n", game_name);
}

void dump_chars(uint16_t from, uint16_t count)
{
    std::printf("-> ");
    for (uint16_t n = 0; n < count; n++) std::printf("%c", gb::dump_column_char(mix.buffer[from + n]));
    std::printf("\n");
}

}  // namespace

uint8_t check_header(char mode)
{
    if (mode != 0) {
        // Bank 0 is fixed at 0x0000-0x3FFF, so the header needs no bank
        // register write.
        for (i = gb::header_start; i < gb::header_end; i++) {
            set_adr(i);
            mix.buffer[i - gb::header_start] = read_data();
        }
        check_card_echo();
    } else {
        if (open_read() != 0) return 0xFF;
        std::memmove(mix.buffer, mix.buffer + gb::header_start, gb::header_size);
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
    const gb::Header header = gb::Header::copy_at(mix.buffer);

    std::printf("checking rom information...\n");

    header_ok = gb::logo_matches(header) ? 1 : 0;
    if (header_ok == 0) {
        std::printf("no GB data present!\a\n");
        disp_buffer(80);
        return 0xFF;
    }

    show_game_name(header);

    cart_type = header[gb::cart_type_at];
    std::printf("Cartridge type(%d) = %s\n", cart_type, cart_type_name(cart_type));

    rom_size = header[gb::rom_size_at];
    if (rom_size > largest_image_rom_size) {
        std::printf("Rom size error!!! (%d)\n", rom_size);
        return 0xFF;
    }
    std::printf("Rom size(%d) = %s\n", rom_size, gb::rom_size(rom_size)->text);

    ram_size = header[gb::ram_size_at];
    if (ram_size > 4) {
        std::printf("Ram size error!!! (%d)\n", ram_size);
        return 0xFF;
    }
    std::printf("Ram size(%d) = %s\n", ram_size, gb::ram_size(ram_size)->text);

    if (is_mbc1_expanded()) mbc1_exp = 1;

    gcrc = gb::stored_global_checksum(header);

    // With the logo in place, the complement of 0xD3 and the bytes
    // 0x104-0x14C is the published header checksum over 0x134-0x14C.
    const uint8_t stored = header[gb::header_checksum_at];
    const uint8_t correct = gb::header_checksum(header);
    if (stored != correct) std::printf("Error Complement($%x), Correct Complement($%x)\a\n", stored, correct);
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
        // The stored checksum does not count in its own sum.
        sum_gcrc = gb::add_to_global_checksum(sum_gcrc, mix.buffer, 0x4000, size_t{page} * 0x4000);
    }
    close_file();

    if (gcrc != sum_gcrc) std::printf("Error Checksum($%x), Correct Checksum($%x)\a\n", gcrc, sum_gcrc);
    return 0;
}

void chk_dsp_name(char chk)
{
    // Bank 0 of the image is in mix as it is in the cartridge.
    const gb::Header header = gb::Header::in_image(mix.buffer);
    show_game_name(header);
    cart_type = header[gb::cart_type_at];
    rom_size = header[gb::rom_size_at];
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
