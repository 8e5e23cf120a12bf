/*
 * Simulates the flash chip as a state machine driven by bus reads and writes. A write goes to the
 * running page load, to a load that is armed, or to the command decoder, tested in that order; a
 * read first ends a running load, which programs the page, and then returns array, identification
 * or status data as reads_ selects. Programming and erasing change the array at once, and the busy
 * time that follows only affects what reads and writes do. State changes end in update(), which
 * refreshes the flag derived from them.
 */
#include "sim/macronix.h"

#include <algorithm>

namespace sim {

namespace {

// Bit 0 and the bits above the low 15 of the word address are dropped, so bytes 0xAAAB and 0x1AAAA
// match word 0x5555 as well as 0xAAAA does.
constexpr uint32_t command_address(uint32_t address) { return (address >> 1) & 0x7FFF; }

// The page of a byte address: address bits 7-20.

}  // namespace

Macronix::Macronix(std::span<uint8_t> array, const Config& config, ErrorLog& errors)
    : FlashChip(array, config, errors), program_fails_(config.faults.mx_program_fail),
      erase_fails_(config.faults.mx_erase_fail)
{
}

uint8_t Macronix::read(uint32_t address)
{
    // A read ends the page load: programming starts now. A prefix not
    // followed by any byte lapses.
    if (load_.active) program();
    // Only the armed state lapses here; step_ is kept, so a read between two command bytes does
    // not break the sequence.
    armed_ = false;
    uint8_t value = 0xFF;
    switch (reads_) {
    case memory:
        value = array_[address % array_.size()];
        break;
    case ids:
        // Only word address bits 0 and 1 count, so the codes repeat every 8 bytes: byte 10 is word
        // 5, 5 & 3 is 1, and the device code is returned.
        if ((address & 1) != 0)
            value = 0x00;
        else if ((address >> 1 & 3) == 0)
            value = manufacturer;
        else if ((address >> 1 & 3) == 1)
            value = device;
        else
            value = 0x00;  // sector protection code: unprotected
        break;
    case status_register:
        if (busy_.on) {
            // Status reads are what run the busy time down. The read whose tick ends it still
            // returns 0x00; the result shows from the next read.
            busy_.tick(busy_forever_);
            value = 0x00;
        } else {
            value = status_;
        }
        break;
    }
    update();
    return value;
}

void Macronix::write(uint32_t address, uint8_t value)
{
    // This drops a reset too, so the host has to read until the chip is ready before it can leave
    // the status register.
    if (busy_.on) return;
    // All bytes of one load lie in the page of the first; the chip gives no
    // defined result for a byte outside it, so the model reports the byte
    // and leaves it out.
    if (load_.active && !load_.holds(address)) [[unlikely]] {
        stray(address);
        return;
    }
    // The load comes before the decoder, so data bytes that look like a command, such as 0xAA at
    // byte 0xAAAA, are stored as data.
    if (load_.active) {
        load_.put(address, value);
    } else if (armed_) {
        armed_ = false;
        load_.start(address, value);
    } else {
        command(address, value);
    }
    update();
}

void Macronix::stray(uint32_t address)
{
    errors_.add("MX29F1610: page load of page 0x%04x (0x%06x-0x%06x): byte at 0x%06x is in another page, ignored",
                load_.page, load_.first_address(), load_.last_address(), address);
}

void Macronix::command(uint32_t address, uint8_t value)
{
    uint32_t a = command_address(address);
    Step step = step_;
    // Set before the switch, so a byte that does not fit falls back to idle. That byte is not
    // tried as a new start: after AA AA 55 the decoder is idle.
    step_ = idle;
    switch (step) {
    case idle:
        if (a == 0x5555 && value == 0xAA) step_ = aa;
        break;
    case aa:
        if (a == 0x2AAA && value == 0x55) step_ = aa55;
        break;
    case aa55:
        if (a != 0x5555) break;
        switch (value) {
        case 0x90: reads_ = ids; break;
        case 0xF0: reads_ = memory; break;
        case 0x70: reads_ = status_register; break;
        case 0xA0: armed_ = true; break;
        case 0x80: step_ = aa5580; break;
        default: break;
        }
        break;
    case aa5580:
        if (a == 0x5555 && value == 0xAA) step_ = aa5580aa;
        break;
    case aa5580aa:
        if (a == 0x2AAA && value == 0x55) step_ = aa5580aa55;
        break;
    case aa5580aa55:
        // Chip erase needs the command address, sector erase takes any. The address is rounded
        // down to its sector: 0x2ABCD erases from 0x20000.
        if (value == 0x10 && a == 0x5555)
            erase(0, static_cast<uint32_t>(array_.size()));
        else if (value == 0x30)
            erase(address / sector_size * sector_size, sector_size);
        break;
    }
}

// Programming can only clear bits: each loaded byte becomes old AND new.
void Macronix::program()
{
    // Cleared first so that the page is programmed once; the following reads find no load and
    // return status.
    load_.active = false;
    reads_ = status_register;
    busy_.start(program_busy_reads_, busy_forever_);
    if (program_fails_) {
        status_ = status_ready | status_program_failed;
        return;
    }
    status_ = status_ready;
    // The wrap suits arrays smaller than the chip: in 1 MB, page 0x2001 starts at 0x100080 and
    // lands at 0x80. The array size must be a multiple of the page size for base + n to stay
    // inside.
    uint32_t base = load_.first_address() % static_cast<uint32_t>(array_.size());
    // A spoiled attempt leaves one bit set that should have been cleared:
    // the first such bit of the page, so that a later attempt can still
    // program it.
    bool spoil = bad_unit_.spoils(load_.page);
    for (uint32_t n = 0; n < page_size; ++n) {
        if (!load_.loaded[n]) continue;
        uint8_t old = array_[base + n];
        uint8_t result = old & load_.buffer[n];
        uint8_t cleared = static_cast<uint8_t>(old & ~result);
        if (spoil && cleared != 0) {
            // cleared & -cleared isolates the lowest set bit. Old 0xFF with new 0xF0 gives cleared
            // 0x0F, so 0xF1 is stored; the status still reports success, and only reading back
            // shows the error.
            result |= static_cast<uint8_t>(cleared & -cleared);
            spoil = false;
        }
        array_[base + n] = result;
    }
}

void Macronix::erase(uint32_t first, uint32_t count)
{
    reads_ = status_register;
    busy_.start(erase_busy_reads_, busy_forever_);
    if (erase_fails_) {
        status_ = status_ready | status_erase_failed;
        return;
    }
    status_ = status_ready;
    first %= static_cast<uint32_t>(array_.size());
    // Clips a sector that is larger than the rest of the array, so the fill cannot run past its
    // end.
    count = std::min<uint32_t>(count, static_cast<uint32_t>(array_.size()) - first);
    std::fill_n(array_.begin() + first, count, uint8_t{0xFF});
}

void Macronix::update()
{
    // Must be recomputed after any change to the load, armed_ or reads_, or the flag would
    // describe an earlier state.
    reads_array_ = !(load_.active || armed_ || reads_ != memory);
}

ChipMode Macronix::mode() const
{
    // Tested first because reads_ keeps its earlier value while a page loads.
    if (load_.active || armed_) return ChipMode::loading;
    if (reads_ == ids) return ChipMode::id;
    if (reads_ == status_register) return busy_.on ? ChipMode::busy : ChipMode::status;
    return ChipMode::array;
}

void Macronix::settle()
{
    // Programming comes before the busy flag is cleared because program() sets it. reads_ stays at
    // the status register, so a reset is still needed.
    if (load_.active) program();
    armed_ = false;
    if (!busy_forever_) busy_.on = false;
    update();
}

void Macronix::save(StateWriter& w) const
{
    w.put("macronix.step", step_);
    w.put("macronix.reads", reads_);
    w.put("macronix.armed", armed_);
    load_.save(w, "macronix.");
    w.put("macronix.busy", busy_.on);
    w.put("macronix.busy_reads_left", busy_.left);
    w.put("macronix.status", status_);
    bad_unit_.save(w);
}

void Macronix::load(StateReader& r)
{
    uint8_t step = 0;
    uint8_t reads = 0;
    r.get("macronix.step", step);
    r.get("macronix.reads", reads);
    // Numbers outside the enum fall back to idle and memory instead of being cast to a value no
    // case handles.
    step_ = step <= aa5580aa55 ? static_cast<Step>(step) : idle;
    reads_ = reads <= status_register ? static_cast<Reads>(reads) : memory;
    r.get("macronix.armed", armed_);
    load_.load(r, "macronix.");
    r.get("macronix.busy", busy_.on);
    r.get("macronix.busy_reads_left", busy_.left);
    r.get("macronix.status", status_);
    bad_unit_.load(r);
    update();
}

}  // namespace sim
