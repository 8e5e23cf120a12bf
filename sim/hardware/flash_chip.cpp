/*
 * Runs the part of a flash chip's behaviour that does not depend on its family: write() sends each
 * byte to the page load, to the start of one, or to the command decoder, and read() ends a load
 * before showing anything. The virtual hooks supply the family's programming and read results.
 * After each change that can affect reads, update() refreshes the flag that lets the cartridge
 * bypass the chip.
 */
#include "sim/hardware/flash_chip.h"

#include <algorithm>

#include "sim/hardware/macronix.h"
#include "sim/hardware/winbond.h"

namespace sim {

namespace {

// Gives the print width for a largest value: 0x1FFFFF needs 6 digits, and 0 still needs 1.
int hex_digits(uint32_t n)
{
    int digits = 1;
    while (n >>= 4) ++digits;
    return digits;
}

}  // namespace

// The clock is kept only for a chip with a byte load window, so a non-null clock_ means that the
// window applies.
FlashChip::FlashChip(const FlashKind& kind, std::span<uint8_t> array, const Config& config, ErrorLog& errors,
                     const Clock* clock)
    : kind_(kind),
      array_(array),
      errors_(errors),
      program_busy_reads_(config.program_busy_reads),
      erase_busy_reads_(config.erase_busy_reads),
      busy_forever_(config.faults.busy_forever),
      bad_unit_(config.faults),
      device_(kind.device),
      decoder_(kind),
      load_(kind.page_size, kind.pages()),
      clock_(kind.byte_load_window_ns != 0 ? clock : nullptr)
{
}

// A read stops a page load: the page is programmed now. A prefix not
// followed by any byte lapses.
uint8_t FlashChip::read(uint32_t address)
{
    if (load_.active()) end_load();
    armed_ = false;
    uint8_t value = show(address);
    update();
    return value;
}

void FlashChip::write(uint32_t address, uint8_t value)
{
    // This comes before the busy test because ending the load can make the chip busy, and the late
    // byte must then be ignored.
    if (clock_ != nullptr && load_.active()) check_window();
    if (busy_.on) return;
    // A stray byte returns before last_byte_ns_ is set, so it doesn't restart the window.
    if (load_.active() && !load_.holds(address)) [[unlikely]] {
        stray(address);
        return;
    }
    took(value);
    if (clock_ != nullptr) last_byte_ns_ = clock_->now_ns();
    // An active load comes first, so page data that looks like an unlock cycle never reaches the
    // decoder.
    if (load_.active()) {
        load_.put(address, value);
    } else if (armed_) {
        armed_ = false;
        start_load(address, value);
    } else {
        CommandDecoder::Result r = decoder_.write(address, value);
        if (r.command)
            perform(r.command->op, address);
        else if (r.outside)
            outside_command(address, value);
    }
    update();
}

ChipMode FlashChip::mode() const
{
    if (load_.active() || armed_) return ChipMode::loading;
    return showing();
}

void FlashChip::settle()
{
    if (load_.active()) end_load();
    armed_ = false;
    // Cleared after end_load(), so that programming started just above completes as well.
    if (!busy_forever_) busy_.on = false;
    update();
}

void FlashChip::start_load(uint32_t address, uint8_t value)
{
    load_begins();
    load_.start(address, value);
}

uint8_t FlashChip::identification(uint32_t address) const
{
    // The other byte of a 16-bit word is its high byte, 0x00.
    if ((address & ((1u << kind_.command_shift) - 1)) != 0) return 0x00;
    // The codes repeat every id_words words. With a command_shift of 1, byte address 2 is word 1,
    // the device code.
    switch ((address >> kind_.command_shift) % kind_.id_words) {
    case 0: return kind_.manufacturer;
    case 1: return device_;
    default: return 0x00;
    }
}

void FlashChip::check_window()
{
    const uint64_t gap = clock_->now_ns() - last_byte_ns_;
    longest_gap_ns_ = std::max(longest_gap_ns_, gap);
    // A gap exactly as long as the window still continues the load.
    if (gap > kind_.byte_load_window_ns) {
        end_load();
        update();
    }
}

void FlashChip::end_load()
{
    // Stopped first, so the load no longer counts as active while program() runs.
    load_.stop();
    program(load_);
}

void FlashChip::stray(uint32_t address)
{
    int page = hex_digits(kind_.pages() - 1);
    int byte = hex_digits(kind_.capacity - 1);
    errors_.add("%s: page load of page 0x%0*x (0x%0*x-0x%0*x): byte at 0x%0*x is in another page, ignored",
                kind_.part, page, load_.page(), byte, load_.first_address(), byte, load_.last_address(), byte,
                address);
}

std::unique_ptr<FlashChip> make_flash_chip(Flash flash, std::span<uint8_t> array, const Config& config,
                                           ErrorLog& errors, const Clock* clock)
{
    switch (flash) {
    case Flash::win4: return std::make_unique<Winbond>(array, config, errors, clock);
    case Flash::mx16: return std::make_unique<Macronix>(array, config, errors, clock);
    case Flash::none: break;
    }
    // Without a chip the cartridge behaves as mask ROM and ignores flash writes.
    return nullptr;
}

}  // namespace sim
