// The Macronix 16-Mbit chip, 2 MB in 128 banks of 16 KB. Its command set
// counts 16-bit words; every command begins with the unlock cycles, 0xAA
// at word 0x5555 and 0x55 at word 0x2AAA. After a program or erase command
// the chip shows its status register until reset_to_read.
#include "flash/macronix.h"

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

// On the cartridge's 8-bit bus the byte address is twice the word address
// (word 0x5555 is byte 0xAAAA, word 0x2AAA is byte 0x5554).
void out_adr2_data(uint32_t adr, uint8_t d)
{
    set_ai_data(reg_mode, mode_normal);
    uint32_t byte_adr = adr * 2;
    auto l = static_cast<uint8_t>(byte_adr & 0xFF);
    auto offset_high = static_cast<uint8_t>((byte_adr >> 8) & 0x3F);
    auto bank_no = static_cast<uint8_t>((byte_adr >> 14) & 0xFF);
    command_cycle(bank_no, offset_high, l, d);
}

static void mx_unlock()
{
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
}

// The three-cycle commands: the unlock, then the command byte at 0x5555.
static void mx_command(uint8_t command)
{
    mx_unlock();
    out_adr2_data(0x5555, command);
}

// The six-cycle commands, the erases: 0x80 after the unlock, the unlock
// again, then the command byte at adr.
static void mx_six_cycle_command(uint32_t adr, uint8_t command)
{
    mx_command(0x80);
    mx_unlock();
    out_adr2_data(adr, command);
}

// Also ends the identification mode and the status reads after a program
// or erase command.
void reset_to_read() { mx_command(0xF0); }

// Page program: up to 128 bytes of one half page must follow.
void set_page_write() { mx_command(0xA0); }

void mx_id_entry() { mx_command(0x90); }

// No command uses it: the chip shows its status register by itself after
// each program or erase command. Kept for reading the status at any other
// time.
void read_status_reg_cmd() { mx_command(0x70); }

// Status-register wait. Ready is bit 7 set with bits 6, 5, 4, 3 and 2
// clear (bits 1 and 0 do not matter); bit 5 reports an erase failure and
// wins over bit 4, a program failure, whether bit 7 is set or not. Any
// other value means the chip is still busy. The wait is bounded: `reads`
// counts every status read, the first read_byte included, so after
// exactly poll_bound reads of which none was ready or failed it gives up.
uint8_t wait_status()
{
    uint32_t reads = 1;
    uint16_t status = read_byte();
    for (;;) {
        if ((status & 0xFC) == 0x80) return 0;
        // A card that has gone reads 0xFF, an erase failure: told as such.
        if (status & 0x20) check_card_echo();
        if (status & 0x20) {
            std::printf("Fail in erase!!!\a\n");
            return 0xFF;
        }
        if (status & 0x10) {
            std::printf("Fail in program!!!\a\n");
            return 0xFE;
        }
        if (reads == poll_bound) {
            std::printf("Fail in status wait!!!\a\n");
            return 0xFF;
        }
        progress_waiting();
        status = read_data();
        reads += 1;
    }
}

// The chip shows its status register until the reset, which is sent on
// both outcomes so that the array can be read again.
uint8_t mx_erase()
{
    mx_six_cycle_command(0x5555, 0x10);
    delay_100us();
    uint8_t result = wait_status();
    reset_to_read();
    if (result == 0) {
        check_card_echo();
        std::printf("erase ok\n");
        return 0;
    }
    std::printf("erase error!!!\a\n");
    return 0xFF;
}

// Erase of the 128 KB sector holding the word address sector_adr: 0x30 at
// the sector's own address, then the status wait. The chip is left showing
// its status register, as after any program or erase, until reset_to_read.
uint8_t sector_erase(uint32_t sector_adr)
{
    mx_six_cycle_command(sector_adr, 0x30);
    return wait_status();
}

// A sector is 8 banks; its first word is the first bank's byte address
// halved. The chip is put back to its array on both outcomes, as after the
// chip erase.
uint8_t mx_erase_sector(uint8_t bank_16k)
{
    const uint32_t first_bank = bank_16k & ~uint32_t{mx_sector_banks - 1};
    const uint8_t result = sector_erase(first_bank * 0x4000 / 2);
    reset_to_read();
    if (result == 0) return 0;
    std::printf("erase error!!!\a\n");
    return 0xFF;
}

// The codes sit at word addresses 0, 1 and 2, bytes 0, 2 and 4 on the
// cartridge bus; the third is the protection status of the first 16 KB.
void mx_id()
{
    mx_id_entry();
    std::printf("Manufacturer Code : %x\n", read_at(0x0000));
    std::printf("Device Code : %x\n", read_at(0x0002));
    std::printf("First 16k protection Code : %x\n", read_at(0x0004));
    reset_to_read();
}

// The 128 bytes at low byte hi_lo of page j, from mix[idx]. Up to three
// attempts, each read back after the chip is reset to its array; a failure
// in the status register ends it at once.
uint8_t page_write_128(uint8_t bank_16k, uint8_t hi_lo)
{
    uint8_t retry = 3;
    for (;;) {
        set_page_write();
        set_bank(0x2000, bank_16k);
        burst_write(page_high(bank_16k), hi_lo, 128, mode_flash_increment);
        delay_10us();
        if (wait_status() != 0) {
            std::printf("write error !!!\n");
            return 0xFF;
        }
        reset_to_read();
        uint8_t verify_ok = 1;
        // The reset's command cycles changed the ROM bank register.
        set_bank(0x2000, bank_16k);
        if (burst_read(page_high(bank_16k), hi_lo, 128, false, burst_compare) != 0) verify_ok = 0;
        if (verify_ok) {
            idx = static_cast<uint16_t>(idx + 128);
            return 0;
        }
        check_card_echo();
        retry = static_cast<uint8_t>(retry - 1);
        if (retry == 0) {
            std::printf("retry write error!!!\n");
            return 0xFF;
        }
    }
}

// The chip must have been erased beforehand: programming can only clear
// bits.
uint8_t mx_write_eeprom_16k(uint8_t bank_16k)
{
    std::printf("w");
    idx = 0;
    for (j = 0; j < 64; ++j) {
        if (page_write_128(bank_16k, 0x00) != 0) return 0xFF;
        if (page_write_128(bank_16k, 0x80) != 0) return 0xFF;
    }
    reset_to_read();
    return verify_eeprom_16k(bank_16k);
}
