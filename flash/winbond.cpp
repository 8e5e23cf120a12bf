// The Winbond 4-Mbit chip, 512 KB in 32 banks of 16 KB. Its command set
// counts bytes; every command begins with the unlock cycles, 0xAA at 0x5555
// and 0x55 at 0x2AAA.
#include "flash/winbond.h"

#include <cstdio>

#include "common/progress.h"
#include "common/state.h"
#include "flash/bank.h"
#include "flash/delay.h"
#include "flash/erase.h"
#include "flash/flash_cmd.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"

// h, m, l are the bytes of a flash byte address. The chip has 19 address
// lines (512 KB), so bits above 18 are dropped and the address wraps every
// 512 KB; bits 18-14 are the bank.
void out_data(uint8_t h, uint8_t m, uint8_t l, uint8_t d)
{
    auto bank_no = static_cast<uint8_t>(((h << 2) | (m >> 6)) & 0x1F);
    command_cycle(bank_no, m, l, d);
}

// The byte addresses of the two unlock locations.
static void win_cycle_5555(uint8_t d) { out_data(0x00, 0x55, 0x55, d); }
static void win_cycle_2aaa(uint8_t d) { out_data(0x00, 0x2A, 0xAA, d); }

static void win_unlock()
{
    win_cycle_5555(0xAA);
    win_cycle_2aaa(0x55);
}

// The three-cycle commands: the unlock, then the command byte at 0x5555.
static void win_command(uint8_t command)
{
    win_unlock();
    win_cycle_5555(command);
}

// The six-cycle commands: 0x80 after the unlock, the unlock again, then
// the command byte at 0x5555.
static void win_six_cycle_command(uint8_t command)
{
    win_command(0x80);
    win_command(command);
}

// Software data protection on: the 256-byte page load must follow at once.
void enable_protection() { win_command(0xA0); }

// Software data protection off. No command uses it: every page load here
// follows the protection prefix, which turns protection on. Kept for the
// chip's unprotected mode, in which plain writes load a page.
void disable_protection()
{
    win_six_cycle_command(0x20);
    delay_20ms();
}

// The codes can be read 10 us after this; the caller waits.
void win_id_entry() { win_six_cycle_command(0x60); }

void win_id_exit() { win_command(0xF0); }

// Toggle-bit poll. While the chip is busy, bit 6 changes from one read to
// the next; two reads that agree mean it has finished. Returns 0 then, 1
// after poll_bound reads in the loop (poll_bound + 1 in all) that never
// agreed.
int data_polling()
{
    uint32_t timeout = 0;
    int loop = 1;
    auto predata = static_cast<uint8_t>(read_byte() & 0x40);
    while (timeout < poll_bound && loop != 0) {
        progress_waiting();
        auto currdata = static_cast<uint8_t>(read_byte() & 0x40);
        if (currdata == predata) loop = 0;
        predata = currdata;
        timeout += 1;
    }
    return loop;
}

// The chip needs about 50 ms; the toggle-bit poll covers what the fixed
// wait does not. No reset follows: the chip returns to reading its array
// by itself.
uint8_t win_erase()
{
    win_six_cycle_command(0x10);
    delay_20ms();
    if (data_polling() == 0) {
        // A card that has gone reads 0xFF, which the poll takes for an idle chip.
        check_card_echo();
        std::printf("erase ok!\n");
        return 0;
    }
    std::printf("erase error!!!\n");
    return 0xFF;
}

void win_id()
{
    win_id_entry();
    delay_10us();
    std::printf("Manufacturer Code : %x\n", read_at(0x0000));
    std::printf("Device Code : %x\n", read_at(0x0001));
    win_id_exit();
}

// Winbond pages need no erase: when the page load stops, the chip erases
// the page and programs it. Each load follows the protection prefix (writes
// without it are ignored), and a page is loaded up to 16 times until it
// reads back right.
uint8_t win_write_page(uint8_t bank_16k)
{
    int err_cnt = 16;
    uint8_t wr_done = 1;
    while (wr_done != 0) {
        enable_protection();
        set_bank(0x2000, bank_16k);
        burst_write(page_high(bank_16k), 0x00, 256, mode_flash_increment);
        // The burst left the address high byte on the page; the poll
        // reads the page's last byte.
        set_ai_data(reg_adr_low, 0xFF);
        if (data_polling() != 0) std::printf("write error check(d6)!!!\n");
        wr_done = 0;
        if (burst_read(-1, 0x00, 256, false, burst_compare) != 0) {
            // A card that has gone reads 0xFF: no retry brings the page back.
            check_card_echo();
            err_cnt -= 1;
            wr_done = 1;
        }
        if (err_cnt == 0) {
            std::printf("retry write error!!!\a\n");
            return 0xFF;
        }
    }
    return 0;
}

uint8_t win_write_eeprom_16k(uint8_t bank_16k)
{
    std::printf("w");
    idx = 0;
    for (j = 0; j < 64; ++j) {
        if (win_write_page(bank_16k) != 0) return 0xFF;
        idx = static_cast<uint16_t>(idx + 256);
    }
    return verify_eeprom_16k(bank_16k);
}
