#include "sram/sram_transfer.h"

#include <cstdio>

#include "common/state.h"
#include "rom/file_reasons.h"
#include "rom/image_file.h"
#include "sram/sram_access.h"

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
    std::fprintf(stderr,
                 "kfl14: bank %u is beyond this cartridge's SRAM of %u banks: give a bank from 0 to %u\n",
                 sram_bank_num, bank_size, last);
    return false;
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
    return 0;
}

uint8_t read_8k_sram_to_file()
{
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
    enable_sram_bank();
    if (open_read_sram() != 0) return 0xFF;
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % banks_per_block == 0) {
            idx = 0;
            if (read_32k_file() != 0) {
                std::printf("load file error\n");
                return 0xFF;
            }
        }
        write_sram_bank_from_mix();
    }
    close_file();
    print_whole_sram_message("write sram 256kbits ok\n", "write sram 1Mbits ok\n");
    return 0;
}

uint8_t write_8k_sram_from_file()
{
    if (!sram_bank_num_ok()) return 0xFF;
    enable_sram_bank();
    if (open_read_sram() != 0) return 0xFF;
    idx = 0;
    bank = sram_bank_num;
    write_sram_bank_from_mix();
    std::printf("write sram 64kbits at bank %d ok\n", sram_bank_num);
    return 0;
}

uint8_t write_sram_xxk(uint16_t length)
{
    if (!open_file("w+b")) return 0xFF;
    if (write_file_xxk(length) != 0) return 0xFF;
    return close_file();
}
