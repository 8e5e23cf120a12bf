/*
 * Reads, sets and prints a cartridge's five clock registers, and converts them to and from a
 * trailer with a time stamp. Each register is selected like an SRAM bank, then read or written as
 * one byte at 0xA000. What read_clock returns can go into make_clock_trailer; clock_from_trailer
 * reverses that, adding the time since the stamp if asked, and its result suits set_clock.
 */
#include "sram/save_clock.h"

#include <cstdio>

#include "link/bus.h"

namespace {

constexpr uint8_t first_register = 0x08;
constexpr uint8_t day_high = 4;
constexpr uint8_t halt_bit = 0x40;
constexpr uint8_t carry_bit = 0x80;
// The bits kept of each register; the last holds day bit 8 (0x01), halt (0x40) and carry (0x80).
constexpr uint8_t register_bits[5] = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};
constexpr int64_t day_seconds = 86400;
constexpr int64_t counter_span = 512 * day_seconds;  // the 9-bit day counter

void put32(uint8_t* at, uint32_t v)
{
    for (int n = 0; n < 4; n++) at[n] = static_cast<uint8_t>(v >> (8 * n));
}

uint32_t get32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void select_register(uint8_t n)
{
    set_sram_bank(static_cast<uint8_t>(first_register + n));
    set_adr(0xA000);
}

void latch()
{
    // Writing 0 and then 1 copies the running time into the readable registers, so the five reads
    // that follow show one moment.
    set_adr(0x6000);
    out_byte(0x00);
    out_byte(0x01);
}

}  // namespace

clock_regs read_clock()
{
    clock_regs regs{};
    latch();
    for (uint8_t n = 0; n < 5; n++) {
        select_register(n);
        regs.r[n] = static_cast<uint8_t>(read_byte() & register_bits[n]);
    }
    return regs;
}

void make_clock_trailer(const clock_regs& regs, int64_t now, uint8_t* trailer)
{
    // The registers fill bytes 0 to 19 and again 20 to 39, one little-endian word each; the stamp
    // follows at 40.
    for (int n = 0; n < 5; n++) {
        put32(trailer + 4 * n, regs.r[n]);
        put32(trailer + 20 + 4 * n, regs.r[n]);
    }
    const auto stamp = static_cast<uint64_t>(now);
    put32(trailer + 40, static_cast<uint32_t>(stamp & 0xFFFFFFFFu));
    put32(trailer + 44, static_cast<uint32_t>(stamp >> 32));
}

clock_regs clock_from_trailer(const uint8_t* trailer, uint32_t size, int64_t now, bool advance)
{
    uint32_t word[5];
    for (int n = 0; n < 5; n++) word[n] = get32(trailer + 4 * n);
    uint64_t stamp = get32(trailer + 40);
    // With a shorter trailer the stamp's high half stays zero and byte 44 is not touched.
    if (size >= clock_trailer_bytes) stamp |= static_cast<uint64_t>(get32(trailer + 44)) << 32;
    const uint8_t high = static_cast<uint8_t>(word[day_high] & register_bits[day_high]);
    clock_regs regs{};
    for (int n = 0; n < 5; n++) regs.r[n] = static_cast<uint8_t>(word[n] & register_bits[n]);
    const bool halted = (high & halt_bit) != 0;
    const auto stamped = static_cast<int64_t>(stamp);
    if (!advance || halted || now <= stamped) return regs;

    // The clock ran on since the stamp: count the time into its fields, the
    // day counter wrapping at 512 days with the carry set.
    int64_t total = regs.r[0] + 60 * int64_t{regs.r[1]} + 3600 * int64_t{regs.r[2]} +
                    day_seconds * (regs.r[3] | (high & 0x01) << 8) + (now - stamped);
    uint8_t flags = static_cast<uint8_t>(high & carry_bit);
    // Day 511, 23:59:50 plus 20 seconds makes 44236810, past the span of 44236800: 10 remains,
    // which gives day 0, 0:00:10 with carry.
    if (total >= counter_span) {
        flags = carry_bit;
        total %= counter_span;
    }
    const auto days = static_cast<uint16_t>(total / day_seconds);
    total %= day_seconds;
    regs.r[0] = static_cast<uint8_t>(total % 60);
    regs.r[1] = static_cast<uint8_t>(total / 60 % 60);
    regs.r[2] = static_cast<uint8_t>(total / 3600);
    regs.r[3] = static_cast<uint8_t>(days & 0xFF);
    regs.r[4] = static_cast<uint8_t>(flags | (days >> 8));
    return regs;
}

// Writes made while the clock runs may be lost in its counting, so it is
// halted first, and its new time read back before it runs again.
bool set_clock(const clock_regs& regs, clock_regs& got)
{
    const uint8_t halted = static_cast<uint8_t>(regs.r[day_high] | halt_bit);
    select_register(day_high);
    out_byte(halt_bit);
    for (uint8_t n = 0; n < day_high; n++) {
        select_register(n);
        out_byte(regs.r[n]);
    }
    select_register(day_high);
    out_byte(halted);
    // Read while still halted, so no field ticks before the comparison; got therefore shows the
    // halt bit even for a clock that is to run.
    got = read_clock();
    bool took = true;
    for (int n = 0; n < day_high; n++) took = took && got.r[n] == regs.r[n];
    took = took && got.r[day_high] == halted;
    // Done even after a mismatch, so that a clock meant to run is not left halted.
    if ((regs.r[day_high] & halt_bit) == 0) {
        select_register(day_high);
        out_byte(regs.r[day_high]);
    }
    return took;
}

void clock_words(const clock_regs& regs, char* text, unsigned size)
{
    const unsigned days = regs.r[3] | (regs.r[4] & 0x01u) << 8;
    std::snprintf(text, size, "%u:%02u:%02u:%02u%s%s", days, regs.r[2], regs.r[1], regs.r[0],
                  (regs.r[4] & halt_bit) != 0 ? ", halted" : "",
                  (regs.r[4] & carry_bit) != 0 ? ", carry" : "");
}
