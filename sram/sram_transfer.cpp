#include "sram/sram_transfer.h"

#include <cstdio>

#include "common/state.h"
#include "link/bus.h"
#include "link/card.h"
#include "rom/file_reasons.h"
#include "rom/image_file.h"
#include "sram/sram_access.h"
#include "sram/sram_reach.h"

namespace {
constexpr uint16_t banks_per_block = 4;  // 8 KB banks in one 32 KB block of mix and of the file
constexpr uint16_t block_bytes = 32768;
constexpr uint16_t sram_bank_bytes = 8192;

// The one-bank commands accept banks 0-3 of a 32 KB SRAM and 0-15 of a
// 128 KB one.
bool sram_bank_num_ok()
{
    uint8_t last = bank_size == 4 ? 3 : 15;
    if (sram_bank_num <= last) return true;
    std::printf("bank number error!!!\a\n");
    tell_bank_beyond(cmd == cmd_save_sram_bank, sram_bank_num, last);
    return false;
}

// The first copy of a RAM that a file holds several copies of, and whether
// a later one differs from it (the MBC2's cells: in their low four bits).
uint8_t first_copy[sram_bank_bytes];
uint32_t copy_bytes = 0;
bool copies_differ = false;

void start_copies()
{
    copies_differ = false;
    copy_bytes = single_ram_bytes();
}

// The bytes of a block of the file, the first at file offset from.
void look_at_copies(const uint8_t* bytes, uint32_t count, uint32_t from)
{
    if (copy_bytes == 0) return;
    const uint8_t mask = single_ram_is_mbc2() ? 0x0F : 0xFF;
    for (uint32_t n = 0; n < count; n++) {
        const uint32_t at = (from + n) % copy_bytes;
        if (from + n < copy_bytes)
            first_copy[at] = bytes[n];
        else if (((first_copy[at] ^ bytes[n]) & mask) != 0)
            copies_differ = true;
    }
}

// Every bank shows the same RAM, so the last copy written is what it
// keeps: the first copy, the one an emulator or an editor changes, is
// written again onto bank `target`, in the pages it fills.
void keep_first_copy(uint8_t target)
{
    if (copy_bytes == 0 || !copies_differ) return;
    for (uint32_t n = 0; n < copy_bytes; n++) mix.buffer[n] = first_copy[n];
    set_sram_bank(target);
    idx = 0;
    for (j = 0; j < copy_bytes / 256; j++) {
        burst_write(static_cast<uint8_t>(0xA0 + j), 0x00, 256, mode_increment);
        idx = static_cast<uint16_t>(idx + 256);
    }
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "kfl14: %s holds copies of the cartridge's one RAM of %lu %s, and they differ: the cartridge keeps "
        "the first, written again last\n",
        file_name, static_cast<unsigned long>(copy_bytes), single_ram_is_mbc2() ? "cells" : "bytes");
}

void print_whole_sram_message(const char* msg_256k, const char* msg_1m)
{
    if (bank_size == 4)
        std::printf("%s", msg_256k);
    else if (bank_size == 16)
        std::printf("%s", msg_1m);
}
}  // namespace

// Four consecutive banks fill mix; the file is written one 32 KB block per
// group of four.
uint8_t read_all_sram_to_file()
{
    note_sram_header(bank_size);
    enable_sram_bank();
    if (!open_file("w+b")) return 0xFF;
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % banks_per_block == 0) idx = 0;
        read_sram_bank_to_mix();
        if (bank % banks_per_block == banks_per_block - 1 && write_file_xxk(block_bytes) != 0) {
            std::printf("write file error\a\n");
            tell_write_failure();
            return 0xFF;
        }
    }
    if (close_file() != 0) {
        std::printf("write file error\a\n");
        tell_write_failure();
        return 0xFF;
    }
    print_whole_sram_message("sram 256kbits saved\n", "sram 1Mbits saved\n");
    tell_sram_reach(true, bank_size);
    return 0;
}

uint8_t read_8k_sram_to_file()
{
    note_sram_header(bank_size);
    if (!sram_bank_num_ok()) return 0xFF;
    enable_sram_bank();
    idx = 0;
    bank = sram_bank_num;
    read_sram_bank_to_mix();
    if (write_sram_xxk(sram_bank_bytes) != 0) {
        std::printf("write file 64kbits error\a\n");
        tell_write_failure();
        return 0xFF;
    }
    std::printf("sram 64kbits saved from bank %d\n", sram_bank_num);
    return 0;
}

// open_read_sram has set bank_size to the file's 8 KB blocks, a whole
// number of 32 KB blocks; each block read is followed by its four banks.
uint8_t write_all_sram_from_file()
{
    note_sram_header(bank_size);
    enable_sram_bank();
    if (open_read_sram() != 0) return 0xFF;
    start_copies();
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % banks_per_block == 0) {
            idx = 0;
            if (read_32k_file() != 0) {
                std::printf("load file error\n");
                return 0xFF;
            }
            look_at_copies(mix.buffer, block_bytes, static_cast<uint32_t>(bank) * sram_bank_bytes);
        }
        write_sram_bank_from_mix();
    }
    close_file();
    const uint16_t loaded = bank_size;
    if (loaded != 0) keep_first_copy(0);
    print_whole_sram_message("write sram 256kbits ok\n", "write sram 1Mbits ok\n");
    if (loaded != 0) tell_sram_reach(false, loaded);
    return 0;
}

uint8_t write_8k_sram_from_file()
{
    note_sram_header(bank_size);
    if (!sram_bank_num_ok()) return 0xFF;
    enable_sram_bank();
    if (open_read_sram() != 0) return 0xFF;
    start_copies();
    look_at_copies(mix.buffer, sram_bank_bytes, 0);
    idx = 0;
    bank = sram_bank_num;
    write_sram_bank_from_mix();
    keep_first_copy(sram_bank_num);
    std::printf("write sram 64kbits at bank %d ok\n", sram_bank_num);
    return 0;
}

uint8_t write_sram_xxk(uint16_t length)
{
    if (!open_file("w+b")) return 0xFF;
    if (write_file_xxk(length) != 0) return 0xFF;
    return close_file();
}
