// The MBC3's clock through its registers, and the 48-byte trailer that
// emulators keep it in behind the RAM of a save.
#pragma once

#include <cstdint>

// Registers 0x08-0x0C as read: seconds, minutes, hours, day low, day high
// (bit 0 day bit 8, bit 6 halt, bit 7 the day counter's carry).
struct clock_regs {
    uint8_t r[5];
};

inline constexpr uint32_t clock_trailer_bytes = 48;
inline constexpr uint32_t short_clock_trailer_bytes = 44;

// Latches the running clock (0x00 then 0x01 at 0x6000) and reads the
// registers. The RAM must be enabled (enable_sram_bank).
clock_regs read_clock();

// The trailer for regs at Unix time now: five 32-bit words of the clock,
// five of the latched registers (the same here), the 64-bit time; all
// little-endian.
void make_clock_trailer(const clock_regs& regs, int64_t now, uint8_t* trailer);

// The clock a trailer of size bytes (48 or 44) gives at Unix time now:
// advanced by the time since its stamp (unless it was halted), or as
// stored.
clock_regs clock_from_trailer(const uint8_t* trailer, uint32_t size, int64_t now, bool advance);

// Halts the clock, writes the registers, latches and reads them back, then
// lets it run (unless regs has it halted). False when the read-back
// differs; got is what the clock read.
bool set_clock(const clock_regs& regs, clock_regs& got);

// "D:HH:MM:SS" with ", halted" and ", carry" as the registers say.
void clock_words(const clock_regs& regs, char* text, unsigned size);
