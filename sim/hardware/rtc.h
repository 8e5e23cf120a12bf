// The MBC3's real-time clock: a counter of seconds, minutes, hours and a
// 9-bit day counter that runs on a crystal of its own, and a copy of it,
// the latched registers, that reads see. Writing 0x00 then 0x01 into
// 0x6000-0x7FFF copies the counter into the latched registers. Register
// writes reach the counter itself; the latched copy keeps its value until
// the next latch. Bit 6 of the day-high register halts the counter; bit 7
// is the day counter's carry, set when it passes 511 and kept until
// written 0.
//
// The counter runs on the host's time: it holds its value at a stamp (Unix
// seconds) and is brought forward to the host's time whenever it is used,
// so a bench's clock runs between runs as a cartridge's battery keeps it.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class Archive;

// The clock as the registers show it.
struct RtcTime {
    uint16_t days = 0;  // 0-511
    uint8_t hours = 0, minutes = 0, seconds = 0;
    bool halt = false;
    bool carry = false;
};

// The host's Unix time in seconds, as the clock runs on it. Tests put their
// own in its place (nullptr: the host's again).
int64_t host_unix_time();
void use_host_time(int64_t (*source)());

class Rtc {
public:
    // Register n: 0 seconds, 1 minutes, 2 hours, 3 day low, 4 day high.
    static constexpr unsigned registers = 5;

    uint8_t read(unsigned n) const { return latched_[n]; }
    // A write selects the counter's field; the bits a register does not
    // have are dropped.
    void write(unsigned n, uint8_t value, int64_t now);
    // A write to 0x6000-0x7FFF: 0x00 then 0x01 latches.
    void latch_write(uint8_t value, int64_t now);

    // The counter brought forward to now.
    RtcTime counter(int64_t now) const;
    void set(const RtcTime& time, int64_t now);

    void state(Archive& a);

private:
    void advance(int64_t now);

    // The counter as it was at stamp_.
    std::array<uint8_t, registers> counter_{};
    int64_t stamp_ = 0;
    std::array<uint8_t, registers> latched_{};
    uint8_t last_latch_write_ = 0xFF;
};

}  // namespace sim
