// What a flash chip on the cartridge's ROM bus looks like to the cartridge:
// reads at a flash byte address (the chip sees every read of the ROM area)
// and write cycles (only the card's flash write cycles reach it; ordinary
// writes in the ROM area go to the mapper). While the chip shows its array
// the cartridge reads the storage itself, so the chip is asked only when
// it shows something else (identification, status, busy).
//
// Both chips decode the same unlock cycles (CommandDecoder) and take a
// page the same way: after the program command the first write starts a
// page load, the bytes of one page follow, and the first read stops the
// load and starts programming. A byte of the load outside the page of the
// first has no defined result, so the model logs it as misuse and leaves
// it out. A chip with a byte load window (FlashKind::byte_load_window_ns)
// also ends the load when that much of the bench's time passes between two
// of its bytes: it programs what it has, and the late byte meets a busy
// chip. Writes while the chip is busy are ignored. Each chip adds what it
// does differently: how it programs, what its reads show.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "sim/hardware/archive.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/command_decoder.h"
#include "sim/hardware/config.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/faults.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/inspection.h"
#include "sim/hardware/page_load.h"

namespace sim {

class FlashChip {
public:
    // clock: the bench's time; nullptr: no time passes within a run.
    FlashChip(const FlashKind& kind, std::span<uint8_t> array, const Config& config, ErrorLog& errors,
              const Clock* clock);
    virtual ~FlashChip() = default;
    FlashChip(const FlashChip&) = delete;
    FlashChip& operator=(const FlashChip&) = delete;

    // True while a read returns the array byte at the address.
    bool reads_array() const { return reads_array_; }

    uint8_t read(uint32_t address);
    void write(uint32_t address, uint8_t value);
    ChipMode mode() const;
    virtual bool protection() const { return false; }
    // The longest pause between two bytes of one page load so far, on a
    // chip with a byte load window; 0 otherwise.
    uint64_t longest_load_gap_ns() const { return longest_gap_ns_; }

    // Time passes, as between two runs of the tool: a page load ends and
    // programs, an operation in progress completes (unless it never does).
    void settle();

    virtual void state(Archive& a) = 0;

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
        void state(Archive& a, const std::string& prefix)
        {
            a.flag(prefix + "busy", on);
            a.number(prefix + "busy_reads_left", left);
        }
    };

    // What a read shows, once it has ended a page load or let a prefix lapse.
    virtual uint8_t show(uint32_t address) = 0;
    // Whether reads show the array, a page load and its prefix aside.
    virtual bool showing_array() const = 0;
    virtual ChipMode showing() const = 0;
    virtual void perform(FlashOp op, uint32_t address) = 0;
    // Loading has stopped: the chip programs the page.
    virtual void program(const PageLoad& load) = 0;
    // A write that begins no command, outside a page load.
    virtual void outside_command(uint32_t, uint8_t) {}
    // The chip took a byte: a command cycle or a byte of a page load.
    virtual void took(uint8_t) {}
    // A page load begins.
    virtual void load_begins() {}

    // The next write starts a page load.
    void arm() { armed_ = true; }
    void start_load(uint32_t address, uint8_t value);
    // The identification code at a byte address.
    uint8_t identification(uint32_t address) const;
    // Reads show the array again when nothing else claims them.
    void update() { reads_array_ = !(load_.active() || armed_) && showing_array(); }
    uint32_t size() const { return static_cast<uint32_t>(array_.size()); }

    const FlashKind& kind_;
    std::span<uint8_t> array_;
    ErrorLog& errors_;  // misuse of the chip by the driver
    uint32_t program_busy_reads_;
    uint32_t erase_busy_reads_;
    bool busy_forever_;
    BadUnit bad_unit_;
    uint8_t device_;
    CommandDecoder decoder_;
    PageLoad load_;
    bool armed_ = false;  // the program command came; the next write starts a page load
    Busy busy_;

private:
    void end_load();
    // Ends the page load if the window passed since its last byte.
    void check_window();
    void stray(uint32_t address);

    bool reads_array_ = true;
    const Clock* clock_;
    uint64_t last_byte_ns_ = 0;
    uint64_t longest_gap_ns_ = 0;
};

// The chip of the given family on `array`, or nullptr for Flash::none. The
// chip reports misuse to `errors`.
std::unique_ptr<FlashChip> make_flash_chip(Flash flash, std::span<uint8_t> array, const Config& config,
                                           ErrorLog& errors, const Clock* clock = nullptr);

}  // namespace sim
