/*
 * Keeps a seconds-to-days counter that is worked out on demand instead of ticking in the
 * background. The counter and its stamp belong together: advance() adds the seconds since the
 * stamp and moves the stamp to now. Writes and latches call it first, while counter() runs it on a
 * copy. A register write changes the live counter, and read() shows it only after a latch.
 */
#include "sim/hardware/rtc.h"

#include <ctime>

#include "sim/hardware/archive.h"

namespace sim {

namespace {

constexpr uint8_t register_bits[Rtc::registers] = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};
constexpr uint8_t halt_bit = 0x40;
constexpr uint8_t carry_bit = 0x80;

int64_t (*time_source)() = nullptr;

uint16_t days_of(const std::array<uint8_t, Rtc::registers>& r)
{
    // Day low 0x2C with bit 0 of day high set gives 0x12C, day 300.
    return static_cast<uint16_t>(r[3] | (r[4] & 0x01) << 8);
}

// One second of the counter. A field past its range (seconds or minutes of
// 60-63, hours of 24-31, as written) counts on to the top of its bits and
// wraps to 0 without a carry into the next field.
void tick(std::array<uint8_t, Rtc::registers>& r)
{
    const auto step = [&](unsigned n, uint8_t limit) {
        const uint8_t value = r[n];
        if (value + 1 == limit) {
            r[n] = 0;
            return true;
        }
        r[n] = static_cast<uint8_t>((value + 1) & register_bits[n]);
        return false;
    };
    if (!step(0, 60) || !step(1, 60) || !step(2, 24)) return;
    uint16_t days = static_cast<uint16_t>(days_of(r) + 1);
    if (days == 512) {
        days = 0;
        r[4] |= carry_bit;
    }
    r[3] = static_cast<uint8_t>(days & 0xFF);
    // Only day bit 8 is replaced, so halt and an earlier carry survive.
    r[4] = static_cast<uint8_t>((r[4] & ~0x01) | (days >> 8));
}

bool in_range(const std::array<uint8_t, Rtc::registers>& r) { return r[0] < 60 && r[1] < 60 && r[2] < 24; }

}  // namespace

int64_t host_unix_time()
{
    return time_source != nullptr ? time_source() : static_cast<int64_t>(std::time(nullptr));
}

void use_host_time(int64_t (*source)()) { time_source = source; }

void Rtc::advance(int64_t now)
{
    // Moving the stamp here keeps halted time from being counted once the clock resumes, and a
    // host clock set back leaves the counter as it is.
    if ((counter_[4] & halt_bit) != 0 || now <= stamp_) {
        stamp_ = now;
        return;
    }
    int64_t elapsed = now - stamp_;
    stamp_ = now;
    // The division below would carry an out-of-range field into the next, so such values are
    // ticked first. Hours of 24 wrap after about 8 hours, which bounds the loop however long the
    // gap.
    while (elapsed > 0 && !in_range(counter_)) {
        tick(counter_);
        --elapsed;
    }
    if (elapsed == 0) return;
    // In range, the fields count as one number of seconds; the day counter
    // wraps at 512 days and sets the carry as it does.
    const int64_t day_seconds = 86400;
    int64_t total =
        counter_[0] + 60 * counter_[1] + 3600 * counter_[2] + day_seconds * days_of(counter_) + elapsed;
    const int64_t span = 512 * day_seconds;
    // Day 511 at 23:59:59 plus one second equals span, giving day 0 with carry set.
    if (total >= span) {
        counter_[4] |= carry_bit;
        total %= span;
    }
    const auto days = static_cast<uint16_t>(total / day_seconds);
    total %= day_seconds;
    counter_[2] = static_cast<uint8_t>(total / 3600);
    counter_[1] = static_cast<uint8_t>(total / 60 % 60);
    counter_[0] = static_cast<uint8_t>(total % 60);
    counter_[3] = static_cast<uint8_t>(days & 0xFF);
    counter_[4] = static_cast<uint8_t>((counter_[4] & ~0x01) | (days >> 8));
}

void Rtc::write(unsigned n, uint8_t value, int64_t now)
{
    // Elapsed seconds are settled under the old halt bit and fields before either changes.
    advance(now);
    counter_[n] = static_cast<uint8_t>(value & register_bits[n]);
}

void Rtc::latch_write(uint8_t value, int64_t now)
{
    // The initial 0xFF means a first 0x01 does not latch, and a repeated 0x01 needs a new 0x00
    // before it.
    if (last_latch_write_ == 0x00 && value == 0x01) {
        advance(now);
        latched_ = counter_;
    }
    last_latch_write_ = value;
}

RtcTime Rtc::counter(int64_t now) const
{
    Rtc copy = *this;
    copy.advance(now);
    const auto& r = copy.counter_;
    return {.days = days_of(r),
            .hours = r[2],
            .minutes = r[1],
            .seconds = r[0],
            .halt = (r[4] & halt_bit) != 0,
            .carry = (r[4] & carry_bit) != 0};
}

void Rtc::set(const RtcTime& time, int64_t now)
{
    // Values are masked to register width, not range-checked: day 512 becomes 0, hour 30 stays 30.
    // The latched copy is untouched.
    counter_ = {static_cast<uint8_t>(time.seconds & 0x3F), static_cast<uint8_t>(time.minutes & 0x3F),
                static_cast<uint8_t>(time.hours & 0x1F), static_cast<uint8_t>(time.days & 0xFF),
                static_cast<uint8_t>((time.days >> 8 & 0x01) | (time.halt ? halt_bit : 0) |
                                     (time.carry ? carry_bit : 0))};
    stamp_ = now;
}

void Rtc::state(Archive& a)
{
    a.bytes("rtc.counter", counter_);
    auto stamp = static_cast<uint64_t>(stamp_);
    a.number("rtc.stamp", stamp);
    // Copied back so that a stamp changed by the archive takes effect.
    stamp_ = static_cast<int64_t>(stamp);
    a.bytes("rtc.latched", latched_);
    a.number("rtc.latch_write", last_latch_write_);
}

}  // namespace sim
