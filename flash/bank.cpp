// 16 KB bank read and verify, and the choice of the chip's programming
// routine (winbond.cpp, macronix.cpp). A bank moves through mix bytes
// 0-0x3FFF in 64 pages of 256 bytes, each page one burst with the card
// advancing the address low byte, so a burst never crosses its page.
#include "flash/bank.h"

#include <cstdio>

#include "common/progress.h"
#include "common/state.h"
#include "flash/flash_chip.h"
#include "link/bus.h"
#include "link/link.h"

// Address high byte of page j: bank 0 is seen in the lower window, every
// other bank in the upper one.
uint8_t page_high(uint8_t bank_no)
{
    auto page = static_cast<uint8_t>(j);
    return bank_no == 0 ? page : static_cast<uint8_t>(0x40 + page);
}

// An MBC2 (cartridge types 5 and 6) takes its ROM bank number only at
// addresses with bit 8 set; 0x2000 is its RAM enable register. Flash
// cartridges and the other mappers take the bank at 0x2000.
static uint16_t rom_bank_register()
{
    return eeprom_type == 0 && (cart_type == 5 || cart_type == 6) ? 0x2100 : 0x2000;
}

// Selects bank_16k for reading and returns the bank number whose window the
// pages are read through; sets mode1 when the MBC1's banking mode was
// switched to 1 and must be put back by end_bank_read.
//
// A cartridge larger than 512 KB with an MBC1 takes bank bits 5-6 in its
// second register at 0x4000 and bits 0-4 at 0x2000, where 0 means 1. Banks
// 0x20, 0x40 and 0x60 can thus be reached only through the lower window,
// which shows bank (bits 5-6) << 5 in banking mode 1 and bank 0 in mode 0.
// Every bank whose low five bits are zero is read in mode 1, bank 0
// included: with bits 5-6 zero, mode 1 shows bank 0 there exactly as mode 0
// does, so one rule covers all four. The other banks leave the second
// register as the last such bank set it; callers go through the banks in
// increasing order.
//
// A flash cartridge's own mapper takes plain bank numbers, so the MBC1
// scheme applies only to a cartridge without a flash chip.
static uint8_t begin_bank_read(uint8_t bank_16k, bool& mode1)
{
    mode1 = false;
    uint8_t bank_no = bank_16k;
    if (mbc1_exp && eeprom_type == 0) {
        set_bank(0x6000, 0);
        if ((bank_16k & 0x1F) == 0) {
            set_sram_bank(static_cast<uint8_t>((bank_16k >> 5) & 3));
            set_bank(0x6000, 1);
            mode1 = true;
        }
        bank_no = static_cast<uint8_t>(bank_16k & 0x1F);
    }
    set_bank(rom_bank_register(), bank_no);
    return bank_no;
}

// Leaves the MBC1 in banking mode 0, the mode every other read expects.
static void end_bank_read(bool mode1)
{
    if (mode1) set_bank(0x6000, 0);
}

void read_eeprom_16k(uint8_t bank_16k)
{
    std::printf("r");
    read_16k_into(bank_16k, 0);
}

void read_16k_into(uint8_t bank_16k, uint16_t at)
{
    idx = at;
    bool mode1;
    uint8_t bank_no = begin_bank_read(bank_16k, mode1);
    for (j = 0; j < 64; ++j) {
        burst_read(page_high(bank_no), 0x00, 256, false, burst_store);
        idx = static_cast<uint16_t>(idx + 256);
    }
    end_bank_read(mode1);
    check_card_echo();
    progress_done(0x4000);
}

// A difference is reported with its offset in the cartridge ROM, counted
// from the bank number the caller passed.
uint8_t verify_eeprom_16k(uint8_t bank_16k)
{
    std::printf("v");
    idx = 0;
    bool mode1;
    uint8_t bank_no = begin_bank_read(bank_16k, mode1);
    for (j = 0; j < 64; ++j) {
        if (burst_read(page_high(bank_no), 0x00, 256, false, burst_compare) != 0) {
            end_bank_read(mode1);
            check_card_echo();
            std::printf(" error at %x!\a\n", bank_16k * 0x4000u + j * 0x100u + i);
            return 0xFF;
        }
        idx = static_cast<uint16_t>(idx + 256);
    }
    end_bank_read(mode1);
    check_card_echo();
    progress_done(0x4000);
    return 0;
}

// Programs the bank into the chip found; without one there is nothing to
// program.
uint8_t write_eeprom_16k(uint8_t bank_16k)
{
    const flash_chip* chip = found_chip();
    if (chip == nullptr) return 0xFF;
    const uint8_t status = chip->write_16k(bank_16k);
    if (status == 0) progress_done(0x4000);
    return status;
}
