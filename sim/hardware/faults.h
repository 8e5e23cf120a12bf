// The faults a bench can give the cartridge, as small pieces of state that
// the chips and the cartridge consult. The card's own fault (it stops
// answering) lives with the port model.
#pragma once

#include <cstdint>

#include "sim/hardware/archive.h"
#include "sim/hardware/config.h"

namespace sim {

// A programming unit (one page load of the chip) that programs
// wrong data for its first few attempts, or always.
class BadUnit {
public:
    explicit BadUnit(const Faults& faults) : unit_(faults.bad_page), attempts_(faults.bad_page_attempts) {}

    // One programming attempt of unit `unit`; true when this one goes wrong.
    bool spoils(uint64_t unit)
    {
        if (unit_ < 0 || unit != static_cast<uint64_t>(unit_)) return false;
        ++made_;
        return attempts_ < 0 || made_ <= static_cast<uint64_t>(attempts_);
    }

    // The attempts already made belong to the chip's history and persist.
    void state(Archive& a) { a.number("fault.bad_page_attempts_made", made_); }

private:
    int64_t unit_;
    int32_t attempts_;
    uint64_t made_ = 0;
};

// A ROM or flash byte whose bit 0 reads inverted on every second read of
// it; with flaky_rom_flips set, only that many times, and right ever after
// (a contact that settles).
class FlakyByte {
public:
    explicit FlakyByte(const Faults& faults) : offset_(faults.flaky_rom_byte), flips_(faults.flaky_rom_flips)
    {
    }

    bool at(uint32_t offset) const { return static_cast<int64_t>(offset) == offset_; }
    uint8_t read(uint8_t value)
    {
        odd_ = !odd_;
        if (odd_ || (flips_ >= 0 && wrong_ >= static_cast<uint64_t>(flips_))) return value;
        ++wrong_;
        return static_cast<uint8_t>(value ^ 0x01);
    }

    void state(Archive& a)
    {
        a.flag("fault.flaky_read_odd", odd_);
        if (flips_ >= 0) a.number("fault.flaky_wrong_reads", wrong_);
    }

private:
    int64_t offset_;
    int64_t flips_;
    bool odd_ = false;
    uint64_t wrong_ = 0;
};

// The contacts between the card and the cartridge. A data line stuck at a
// level holds it both ways: the cartridge reads it in every write and the
// card in every read. An open address line leaves the cartridge's input
// alone, and a CMOS input left open drifts high: the cartridge sees that
// bit set in every address. Without a cartridge nothing drives the data
// lines and the card's pull-ups read 0xFF; writes reach nothing. Two data
// lines shorted together read alike, both ways.
class Contacts {
public:
    explicit Contacts(const Faults& faults)
        : open_(static_cast<uint16_t>(faults.open_address_line >= 0 && faults.open_address_line < 16
                                          ? 1u << faults.open_address_line
                                          : 0u)),
          stuck_(static_cast<uint8_t>(faults.stuck_data_line >= 0 && faults.stuck_data_line < 16
                                          ? 1u << (faults.stuck_data_line / 2)
                                          : 0u)),
          stuck_high_(faults.stuck_data_line >= 0 && faults.stuck_data_line % 2 == 1 ? stuck_ : uint8_t{0}),
          absent_(faults.no_cartridge),
          shorted_(static_cast<uint8_t>(faults.shorted_data_lines >= 0 && faults.shorted_data_lines < 64
                                            ? (1u << (faults.shorted_data_lines / 8)) |
                                                  (1u << (faults.shorted_data_lines % 8))
                                            : 0u))
    {
    }

    bool clean() const { return open_ == 0 && stuck_ == 0 && shorted_ == 0 && !absent_; }
    bool absent() const { return absent_; }
    uint16_t address(uint16_t address) const { return static_cast<uint16_t>(address | open_); }
    uint8_t data(uint8_t value) const
    {
        // Two shorted lines: the one driven low pulls the other down.
        if (shorted_ != 0 && (value & shorted_) != shorted_) value = static_cast<uint8_t>(value & ~shorted_);
        return static_cast<uint8_t>((value & ~stuck_) | stuck_high_);
    }

private:
    uint16_t open_;
    uint8_t stuck_;
    uint8_t stuck_high_;
    bool absent_;
    uint8_t shorted_;
};

}  // namespace sim
