#include "sram/sram_access.h"

#include <cstdio>

#include "common/progress.h"
#include "common/state.h"
#include "flash/flash_chip.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"
#include "rom/file_reasons.h"
#include "rom/image_file.h"
#include "sram/sram_reach.h"

namespace {
constexpr uint8_t sram_page_first = 0xA0;  // address high byte of the RAM window's first page
constexpr uint16_t sram_pages = 32;        // 256-byte pages in an 8 KB bank
constexpr uint16_t page_bytes = 256;
constexpr uint32_t sram_bank_bytes = 8192;
constexpr uint16_t banks_per_block = 4;  // 8 KB banks in one 32 KB file block
constexpr uint16_t pocket_camera_sram_banks = 16;
constexpr uint16_t plain_sram_banks = 4;

// A whole-SRAM file is read in 32 KB blocks of four banks, so it must hold
// at least one block and its whole 8 KB blocks must fill whole 32 KB
// blocks; otherwise the last read would come up short after the earlier
// blocks had already been written, leaving the SRAM half old and half new.
// Bytes behind the last whole 8 KB block (an emulator's clock footer, for
// instance) are ignored. A one-bank file is exactly one bank.
bool sram_file_size_ok()
{
    uint32_t blocks = filesize >> 13;
    if (cmd != cmd_load_all_sram) return filesize == sram_bank_bytes;
    if (blocks > bank_size) return false;
    return blocks != 0 && blocks % banks_per_block == 0;
}

// The rule sram_file_size_ok found broken, on standard error.
void tell_sram_file_size()
{
    const unsigned long long bytes = found_size();
    const unsigned long sram = static_cast<unsigned long>(bank_size) * sram_bank_bytes;
    if (cmd != cmd_load_all_sram)
        std::fprintf(stderr,
                     "kfl14: %s holds %llu bytes: a one-bank file holds exactly %lu; give the save of "
                     "one bank\n",
                     file_name, bytes, static_cast<unsigned long>(sram_bank_bytes));
    else if (bytes > sram + sram_bank_bytes - 1)
        tell_file_beyond(file_name, bytes);
    else
        std::fprintf(stderr,
                     "kfl14: %s holds %llu bytes: a whole-SRAM file holds whole groups of four 8 KB banks, "
                     "%lu bytes each (bytes after the last whole bank are ignored); give a whole save\n",
                     file_name, bytes, static_cast<unsigned long>(banks_per_block * sram_bank_bytes));
}
}  // namespace

// A flash cartridge carries the SRAM its chip's row gives (32 KB with the
// 4-Mbit chip, 128 KB with the 16-Mbit one), the Pocket Camera 128 KB;
// ordinary cartridges are taken as 32 KB. The header's RAM size code is
// not consulted.
void SetSramBank()
{
    const flash_chip* chip = found_chip();
    if (pocket_camera)
        bank_size = pocket_camera_sram_banks;
    else if (chip != nullptr)
        bank_size = chip->sram_banks;
    else
        bank_size = plain_sram_banks;
}

// The same six writes for every cartridge: the 0x0A at 0x0000 is the
// value with which MBC1, MBC2, MBC3 and MBC5 enable their RAM. The 0xC0
// before it disables their RAM (its low nibble is not 0xA), so the writes
// at 0xA000 and 0xA100 do not reach the save data. The last write puts an
// MBC1 in banking mode 1, in which its RAM window shows the bank written
// to 0x4000; in mode 0 it shows bank 0 whatever 0x4000 holds. The other
// mappers ignore 0x6000, or (MBC3) latch their clock. No bank is selected
// here.
//
// A cartridge without a mapper has its RAM enabled whatever 0x0000 holds:
// there the two writes at 0xA000 and 0xA100 would land in the save, so
// they are left out when the header read for the command says so.
void enable_sram_bank()
{
    init_port();
    set_adr(0x0000);
    out_byte(0x0A);
    out_byte(0xC0);
    if (!ram_always_enabled()) {
        set_adr(0xA000);
        out_byte(0xA0);
        set_adr(0xA100);
        out_byte(0xC0);
    }
    set_adr(0x0000);
    out_byte(0x0A);
    set_adr(0x6000);
    out_byte(0x01);
    sram_banking = 1;
}

// The cartridge stays powered between runs: an MBC1 left in mode 1 would
// show the bank of 0x4000 in its lower ROM window to the next run's header
// read.
void end_sram_bank()
{
    if (sram_banking == 0) return;
    set_adr(0x6000);
    out_byte(0x00);
    sram_banking = 0;
}

// Each page starts at low byte 0x00 and the card advances only the low
// address byte, so one address set-up per page covers its 256 bytes.
void read_sram_bank_to_mix()
{
    set_sram_bank(static_cast<uint8_t>(bank));
    for (j = 0; j < sram_pages; j++) {
        burst_read(sram_page_first + j, 0x00, page_bytes, true, burst_store);
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
    check_card_echo();
    progress_done(sram_pages * page_bytes);
}

void write_sram_bank_from_mix()
{
    set_sram_bank(static_cast<uint8_t>(bank));
    for (j = 0; j < sram_pages; j++) {
        burst_write(static_cast<uint8_t>(sram_page_first + j), 0x00, page_bytes, mode_increment);
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
    check_card_echo();
    progress_done(sram_pages * page_bytes);
}

// Stops at the first byte that differs; the mode register then stays at
// auto-increment until the next mode write.
uint8_t verify_sram_bank_with_mix()
{
    set_sram_bank(static_cast<uint8_t>(bank));
    for (j = 0; j < sram_pages; j++) {
        if (burst_read(sram_page_first + j, 0x00, page_bytes, true, burst_compare) != 0) {
            check_card_echo();
            return 0xFF;
        }
        idx = static_cast<uint16_t>(idx + page_bytes);
    }
    check_card_echo();
    progress_done(sram_pages * page_bytes);
    return 0;
}

uint8_t open_read_sram()
{
    if (!look_up_file()) return 0xFF;
    std::printf("file length= %ld\n", static_cast<long>(filesize));
    if (!sram_file_size_ok()) {
        std::printf("filesize error!\a\n");
        tell_sram_file_size();
        return 0xFF;
    }
    if (!open_file("rb")) return 0xFF;
    bank_size = static_cast<uint16_t>(filesize >> 13);
    if (cmd == cmd_load_all_sram) return 0;
    if (read_8k_file() != 0) {
        std::printf("load file error\n");
        return 0xFF;
    }
    close_file();
    return 0;
}
