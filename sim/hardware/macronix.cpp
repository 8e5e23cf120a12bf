/*
 * Models how this chip answers reads and changes its array. A completed command arrives in
 * perform(), which either switches what reads show, arms a page load or erases at once; a finished
 * load arrives in program(). Both program and erase change the array immediately and leave the
 * chip showing its status, so being busy only affects what reads return.
 */
#include "sim/hardware/macronix.h"

#include <algorithm>

namespace sim {

Macronix::Macronix(std::span<uint8_t> array, const Config& config, ErrorLog& errors, const Clock* clock)
    : FlashChip(flash_kind(Flash::mx16), array, config, errors, clock),
      program_fails_(config.faults.mx_program_fail),
      erase_fails_(config.faults.mx_erase_fail)
{
}

uint8_t Macronix::show(uint32_t address)
{
    switch (reads_) {
    case Reads::memory: return array_[address % size()];
    case Reads::ids: return identification(address);
    case Reads::status_register:
        if (!busy_.on) return status_;
        // Reads of the status are what move the busy period on. The final value already waits in
        // status_, and a read that finds the chip busy returns 0x00 even if its own tick ends the
        // wait.
        busy_.tick(busy_forever_);
        return 0x00;
    }
    return 0xFF;
}

ChipMode Macronix::showing() const
{
    switch (reads_) {
    case Reads::memory: return ChipMode::array;
    case Reads::ids: return ChipMode::id;
    case Reads::status_register: return busy_.on ? ChipMode::busy : ChipMode::status;
    }
    return ChipMode::array;
}

void Macronix::perform(FlashOp op, uint32_t address)
{
    switch (op) {
    case FlashOp::identify: reads_ = Reads::ids; break;
    case FlashOp::reset: reads_ = Reads::memory; break;
    case FlashOp::status: reads_ = Reads::status_register; break;
    case FlashOp::program: arm(); break;
    case FlashOp::chip_erase: erase(0, size()); break;
    case FlashOp::sector_erase:
        // Rounds down to the start of the sector: with 128 KB sectors, 0x2ABCD becomes 0x20000.
        erase(address / kind_.sector_size * kind_.sector_size, kind_.sector_size);
        break;
    case FlashOp::unprotect: break;
    }
}

// Programming can only clear bits: each loaded byte becomes old AND new.
void Macronix::program(const PageLoad& load)
{
    reads_ = Reads::status_register;
    busy_.start(program_busy_reads_, busy_forever_);
    if (program_fails_) {
        status_ = status_ready | status_program_failed;
        return;
    }
    // A spoiled page also reports plain success, so only comparing the data shows the wrong bit.
    status_ = status_ready;
    uint32_t base = load.first_address() % size();
    // A spoiled attempt leaves one bit set that should have been cleared:
    // the first such bit of the page, so that a later attempt can still
    // program it.
    bool spoil = bad_unit_.spoils(load.page());
    for (uint32_t n = 0; n < kind_.page_size; ++n) {
        if (!load.loaded()[n]) continue;
        uint8_t old = array_[base + n];
        uint8_t result = old & load.bytes()[n];
        uint8_t cleared = static_cast<uint8_t>(old & ~result);
        if (spoil && cleared != 0) {
            // Puts back the lowest cleared bit. Old 0xF0 loaded with 0x3C gives 0x30 and cleared
            // 0xC0; the bit is 0x40, so 0x70 is stored. A second load of 0x3C then reaches 0x30.
            result |= static_cast<uint8_t>(cleared & -cleared);
            spoil = false;
        }
        array_[base + n] = result;
    }
}

void Macronix::erase(uint32_t first, uint32_t count)
{
    reads_ = Reads::status_register;
    busy_.start(erase_busy_reads_, busy_forever_);
    // A failing erase leaves the array untouched, but still goes through the busy period first.
    if (erase_fails_) {
        status_ = status_ready | status_erase_failed;
        return;
    }
    status_ = status_ready;
    first %= size();
    count = std::min<uint32_t>(count, size() - first);
    std::fill_n(array_.begin() + first, count, uint8_t{0xFF});
}

void Macronix::state(Archive& a)
{
    decoder_.state(a, "macronix.step");
    // The last argument is the highest valid value, so it must follow if Reads gains a later
    // entry.
    a.choice("macronix.reads", reads_, Reads::status_register);
    a.flag("macronix.armed", armed_);
    load_.state(a, "macronix.");
    busy_.state(a, "macronix.");
    a.number("macronix.status", status_);
    bad_unit_.state(a);
    update();
}

}  // namespace sim
