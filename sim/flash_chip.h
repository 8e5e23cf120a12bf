// What a flash chip on the cartridge's ROM bus looks like to the cartridge:
// reads at a flash byte address (the chip sees every read of the ROM area)
// and write cycles (only the card's flash write cycles reach it; ordinary
// writes in the ROM area go to the mapper). While the chip shows its array
// the cartridge reads the storage itself, so the chip is asked only when
// it shows something else (identification, status, busy).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "sim/error_log.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/state_text.h"

namespace sim {

class FlashChip {
public:
    FlashChip(std::span<uint8_t> array, const Config& config, ErrorLog& errors)
        : array_(array), errors_(errors), program_busy_reads_(config.program_busy_reads),
          erase_busy_reads_(config.erase_busy_reads), busy_forever_(config.faults.busy_forever),
          bad_unit_(config.faults)
    {
    }
    virtual ~FlashChip() = default;
    FlashChip(const FlashChip&) = delete;
    FlashChip& operator=(const FlashChip&) = delete;

    // True while a read returns the array byte at the address.
    bool reads_array() const { return reads_array_; }

    virtual uint8_t read(uint32_t address) = 0;
    virtual void write(uint32_t address, uint8_t value) = 0;
    virtual ChipMode mode() const = 0;
    virtual bool protection() const { return false; }

    // Time passes, as between two runs of the tool: a page load ends and
    // programs, an operation in progress completes (unless it never does).
    virtual void settle() = 0;

    virtual void save(StateWriter& w) const = 0;
    virtual void load(StateReader& r) = 0;

protected:
    // Counts the reads an operation stays busy for.
    struct Busy {
        bool on = false;
        uint32_t left = 0;
        void start(uint32_t reads, bool forever)
        {
            on = forever || reads > 0;
            left = reads;
        }
        // One read while busy; clears itself after the last busy read.
        void tick(bool forever)
        {
            if (!forever && --left == 0) on = false;
        }
    };

    std::span<uint8_t> array_;
    ErrorLog& errors_;  // misuse of the chip by the driver
    bool reads_array_ = true;
    uint32_t program_busy_reads_;
    uint32_t erase_busy_reads_;
    bool busy_forever_;
    BadUnit bad_unit_;
};

// The chip of the given family on `array`, or nullptr for Flash::none. The
// chip reports misuse to `errors`.
std::unique_ptr<FlashChip> make_flash_chip(Flash flash, std::span<uint8_t> array, const Config& config,
                                           ErrorLog& errors);

}  // namespace sim
