// Reading a bank again until two reads in a row agree, for a backup whose
// two reads of a bank differed (--reread).
#pragma once

#include <cstdint>

// The most further reads of a bank whose two reads differed; 0: none, the
// bank is saved as first read.
inline constexpr uint8_t reread_most = 16;
extern uint8_t reread_limit;

// What the reads of a bank that was read again showed.
struct reread_bank {
    uint8_t bank;
    uint8_t reads;         // every read of it, the first two included
    bool agreed;           // the last two agreed; else the byte-wise majority was saved
    uint8_t flipped_bits;  // the data bits that differed between the reads
    uint16_t bytes;        // the bytes of the bank whose reads differed
    // The first of those bytes, as cartridge ROM offsets.
    uint32_t addresses[8];
};
extern reread_bank reread_banks[0x80];
extern uint8_t reread_bank_count;

// Instead of the backup's second read: reads the bank again whole into mix
// bytes 0x4000-0x7FFF and compares it with the first read in bytes 0-0x3FFF;
// prints "v" and, at the first difference, " error at %x!\a\n" as the
// second read does. 0 when the reads agree, else 0xFF.
uint8_t verify_16k_keeping(uint8_t bank_16k);

// After a difference: reads the bank up to reread_limit more times until
// two reads in a row agree, and leaves in mix bytes 0-0x3FFF the read they
// agree on or, when none agree, the byte-wise majority of all its reads
// (a tie goes to the earliest). Records the bank in reread_banks.
void settle_bank(uint8_t bank_16k);

// The kfl14: lines on standard error for the banks read again: one per
// bank, with its bytes that changed and their data bits, then what to do
// when one stayed unstable. banks: the backup's bank count.
void tell_reread_banks(unsigned banks);

// "D0 D3": the data lines of the bits in mask.
void data_line_names(uint8_t mask, char* text, unsigned size);

// How many of the banks read again stayed unstable.
unsigned unstable_bank_total();
