#include "sram/self_test.h"

#include <bit>
#include <cstdio>

#include "common/state.h"
#include "sram/sram_access.h"

// The pattern is defined as 16-bit words stored low byte first, and it is
// built through the word view of mix.
static_assert(std::endian::native == std::endian::little);

// Fills 16 KB of mix; the test moves only the first 8 KB into a bank.
void gen_pat(uint16_t offset)
{
    for (i = 0; i < 8192; i++) mix.bufferx[i] = static_cast<uint16_t>(offset + i);
}

// Every bank is written before any is read back, and the patterns of two
// banks differ at every word, so banks sharing storage fail.
uint8_t test_sram_wv()
{
    enable_sram_bank();
    for (bank = 0; bank < bank_size; bank++) {
        idx = 0;
        gen_pat(bank);
        write_sram_bank_from_mix();
    }
    if (bank_size == 4)
        std::printf("256k sram pattern written\n");
    else if (bank_size == 16)
        std::printf("1M sram pattern written\n");
    return test_sram_v();
}

uint8_t test_sram_v()
{
    enable_sram_bank();
    for (bank = 0; bank < bank_size; bank++) {
        idx = 0;
        gen_pat(bank);
        if (verify_sram_bank_with_mix() != 0) {
            std::printf("sram verify error!\a\n");
            return 0xFF;
        }
    }
    if (bank_size == 4)
        std::printf("256k sram verify ok\n");
    else if (bank_size == 16)
        std::printf("1M sram verify ok\n");
    return 0;
}
