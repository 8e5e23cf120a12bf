// The further reads of a backed-up bank whose two reads differed. A dirty
// contact makes a bit read one way and then the other; reading until two
// reads in a row agree, and else taking each byte's most frequent value,
// keeps the data a single bad read would have spoiled.
#include "rom/reread.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "flash/bank.h"

// Must not exceed reread_most, as reads has room for the first two reads and that many more. At 0
// settle_bank has two reads only, so a differing byte is a tie and the first read wins.
uint8_t reread_limit = 0;
// Room for one record per 16 KB bank of a 2 MB image; each settle_bank call takes the next one, so
// a bank should be settled once.
reread_bank reread_banks[0x80];
uint8_t reread_bank_count = 0;

namespace {

constexpr uint16_t bank_bytes = 0x4000;
constexpr uint16_t second = 0x4000;  // where in mix the further reads land

// Every read of the bank being settled.
uint8_t reads[2 + reread_most][bank_bytes];

// The value that most of the n reads show at offset k; of values as
// frequent, the one read first.
uint8_t majority(unsigned n, unsigned k)
{
    uint8_t best = reads[0][k];
    unsigned best_count = 0;
    for (unsigned a = 0; a < n; a++) {
        unsigned count = 0;
        for (unsigned b = 0; b < n; b++) count += reads[b][k] == reads[a][k] ? 1 : 0;
        // Strictly greater, so a tie keeps the earlier value: for reads 12, 34, 34, 12 both values
        // reach 2 and 12 stays.
        if (count > best_count) {
            best = reads[a][k];
            best_count = count;
        }
    }
    return best;
}

}  // namespace

uint8_t verify_16k_keeping(uint8_t bank_16k)
{
    std::printf("v");
    // The new read goes behind the first one, so both are still in mix when settle_bank collects
    // them.
    read_16k_into(bank_16k, second);
    for (unsigned k = 0; k < bank_bytes; k++) {
        if (mix.buffer[k] != mix.buffer[second + k]) {
            std::printf(" error at %x!\a\n", bank_16k * 0x4000u + k);
            return 0xFF;
        }
    }
    return 0;
}

void settle_bank(uint8_t bank_16k)
{
    // Takes over the two reads verify_16k_keeping left in mix, so it must run before anything else
    // writes there; the loop below overwrites the second.
    std::memcpy(reads[0], mix.buffer, bank_bytes);
    std::memcpy(reads[1], mix.buffer + second, bank_bytes);
    unsigned n = 2;
    bool agreed = false;
    for (unsigned more = 0; more < reread_limit && !agreed; more++) {
        read_16k_into(bank_16k, second);
        std::memcpy(reads[n], mix.buffer + second, bank_bytes);
        // Only neighbouring reads are compared: of reads A, B, A, A the third matches the first
        // but not the second, so the loop goes on, and the fourth ends it with n = 4.
        agreed = std::memcmp(reads[n], reads[n - 1], bank_bytes) == 0;
        n++;
    }

    reread_bank& r = reread_banks[reread_bank_count++];
    // Cleared because flipped_bits and bytes are built up from zero below.
    r = {};
    r.bank = bank_16k;
    r.reads = static_cast<uint8_t>(n);
    r.agreed = agreed;
    for (unsigned k = 0; k < bank_bytes; k++) {
        const uint8_t chosen = agreed ? reads[n - 1][k] : majority(n, k);
        mix.buffer[k] = chosen;
        uint8_t flipped = 0;
        // XOR marks the bits where a read departs from the chosen value: reads 0x41, 0x43, 0x41
        // choose 0x41 and give 0x02, data line D1. No flip is missed, since two reads that differ
        // in a bit cannot both match the chosen value.
        for (unsigned m = 0; m < n; m++) flipped = static_cast<uint8_t>(flipped | (reads[m][k] ^ chosen));
        if (flipped == 0) continue;
        r.flipped_bits = static_cast<uint8_t>(r.flipped_bits | flipped);
        // bytes goes on counting past the eight addresses kept, so tell_reread_banks can say that
        // there were more.
        if (r.bytes < sizeof r.addresses / sizeof r.addresses[0])
            r.addresses[r.bytes] = bank_16k * 0x4000u + k;
        r.bytes++;
    }
}

void data_line_names(uint8_t mask, char* text, unsigned size)
{
    unsigned used = 0;
    text[0] = '\0';
    // snprintf returns the length it wanted, so used may pass size when the text is cut; the loop
    // test then stops before size - used would wrap. All eight names take 8 * 2 + 7 = 23
    // characters and the closing zero.
    for (unsigned bit = 0; bit < 8 && used < size; bit++)
        if (mask & (1u << bit))
            used +=
                static_cast<unsigned>(std::snprintf(text + used, size - used, "%sD%u", used ? " " : "", bit));
}

unsigned unstable_bank_total()
{
    unsigned total = 0;
    for (unsigned n = 0; n < reread_bank_count; n++) total += reread_banks[n].agreed ? 0 : 1;
    return total;
}

void tell_reread_banks(unsigned banks)
{
    if (reread_bank_count == 0) return;
    // Standard output may be buffered; flushing it puts the progress text before these lines.
    std::fflush(stdout);
    for (unsigned n = 0; n < reread_bank_count; n++) {
        const reread_bank& r = reread_banks[n];
        char lines[32];
        data_line_names(r.flipped_bits, lines, sizeof lines);
        char where[128];
        unsigned used = 0;
        // settle_bank runs after a difference, so at least one address is listed. Eight addresses
        // of up to 8 characters with 7 spaces take 71 of the 128 bytes.
        const unsigned listed = r.bytes < 8 ? r.bytes : 8;
        for (unsigned a = 0; a < listed; a++)
            used += static_cast<unsigned>(
                std::snprintf(where + used, sizeof where - used, "%s0x%05x", a ? " " : "", r.addresses[a]));
        const char* more = r.bytes > listed ? " and more" : "";
        if (r.agreed)
            std::fprintf(stderr,
                         "kfl14: bank 0x%02x read alike on reads %u and %u and was saved so; %u bytes had "
                         "differed (%s%s), data bits %s\n",
                         r.bank, r.reads - 1u, r.reads + 0u, r.bytes, where, more, lines);
        else
            std::fprintf(stderr,
                         "kfl14: bank 0x%02x is unstable: no two of its %u reads in a row agreed; saved each "
                         "byte as most reads gave it; %u bytes flipped (%s%s), data bits %s\n",
                         r.bank, r.reads + 0u, r.bytes, where, more, lines);
    }
    const unsigned unstable = unstable_bank_total();
    if (unstable != 0)
        std::fprintf(stderr,
                     "kfl14: %u of the %u banks stayed unstable after %u more reads each: clean the "
                     "cartridge's contacts (the data lines named) and back it up again\n",
                     unstable, banks, reread_limit + 0u);
}
