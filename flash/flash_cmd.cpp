// Flash command cycles. Both chip families sit in the cartridge's ROM area:
// the lower window 0x0000-0x3FFF always shows flash bank 0 and the upper
// window 0x4000-0x7FFF the bank last written to the ROM bank register at
// 0x2000, so every command cycle first selects the bank that holds its
// flash address and then writes through the matching window.
#include "flash/flash_cmd.h"

#include "flash/delay.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"

// One flash write cycle at the address already in the card's address
// registers. The flash write mode turns the next write of register 3 into a
// write cycle to the chip; the card is put back to normal mode straight
// after it, with register 3 selected and the port in write direction.
void out_byte_eeprom(uint8_t d)
{
    set_ai_data(reg_mode, mode_flash_write);
    set_ai(reg_data);
    set_write_direction();
    write_data(d);
    set_ai_data(reg_mode, mode_normal);
    set_ai(reg_data);
}

// Puts the bank number into the ROM bank register and the window address
// into the card's address registers, then makes the write cycle. The mode
// register is left as it is for the bank write: every operation before a
// command cycle leaves it at normal or auto-increment, and in both the
// write of register 3 is an ordinary cartridge write.
static void command_cycle(uint8_t bank_no, uint8_t window_high, uint8_t l, uint8_t d)
{
    set_adr(0x2000);
    set_write_direction();
    write_data(bank_no);
    set_ai_data(reg_adr_high, window_high);
    set_ai_data(reg_adr_low, l);
    out_byte_eeprom(d);
}

// Winbond: h, m, l are the bytes of a flash byte address. The chip has 19
// address lines (512 KB), so bits above 18 are dropped and the address
// wraps every 512 KB; bits 18-14 are the bank.
void out_data(uint8_t h, uint8_t m, uint8_t l, uint8_t d)
{
    auto bank_no = static_cast<uint8_t>(((h << 2) | (m >> 6)) & 0x1F);
    auto window_high = static_cast<uint8_t>(m & 0x3F);
    if (bank_no != 0) window_high = static_cast<uint8_t>(window_high + 0x40);
    command_cycle(bank_no, window_high, l, d);
}

// Macronix: adr counts 16-bit words, as the chip's command set does; on the
// cartridge's 8-bit bus the byte address is twice that (word 0x5555 is
// byte 0xAAAA, word 0x2AAA is byte 0x5554).
void out_adr2_data(uint32_t adr, uint8_t d)
{
    set_ai_data(reg_mode, mode_normal);
    uint32_t byte_adr = adr * 2;
    auto l = static_cast<uint8_t>(byte_adr & 0xFF);
    auto window_high = static_cast<uint8_t>((byte_adr >> 8) & 0x3F);
    auto bank_no = static_cast<uint8_t>((byte_adr >> 14) & 0xFF);
    if (bank_no != 0) window_high = static_cast<uint8_t>(window_high + 0x40);
    command_cycle(bank_no, window_high, l, d);
}

// Winbond byte addresses of the two unlock locations.
static void win_cycle_5555(uint8_t d) { out_data(0x00, 0x55, 0x55, d); }
static void win_cycle_2aaa(uint8_t d) { out_data(0x00, 0x2A, 0xAA, d); }

static void win_unlock()
{
    win_cycle_5555(0xAA);
    win_cycle_2aaa(0x55);
}

static void mx_unlock()
{
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
}

// Software data protection on: the 256-byte page load must follow at once.
void enable_protection()
{
    win_unlock();
    win_cycle_5555(0xA0);
}

void disable_protection()
{
    win_unlock();
    win_cycle_5555(0x80);
    win_unlock();
    win_cycle_5555(0x20);
    delay_20ms();
}

// The codes can be read 10 us after this; the caller waits.
void win_id_entry()
{
    win_unlock();
    win_cycle_5555(0x80);
    win_unlock();
    win_cycle_5555(0x60);
}

void win_id_exit()
{
    win_unlock();
    win_cycle_5555(0xF0);
}

// Also ends the identification mode and the status reads after a program
// or erase command.
void reset_to_read()
{
    mx_unlock();
    out_adr2_data(0x5555, 0xF0);
}

// Page program: up to 128 bytes of one half page must follow.
void set_page_write()
{
    mx_unlock();
    out_adr2_data(0x5555, 0xA0);
}

void mx_id_entry()
{
    mx_unlock();
    out_adr2_data(0x5555, 0x90);
}

void read_status_reg_cmd()
{
    mx_unlock();
    out_adr2_data(0x5555, 0x70);
}
