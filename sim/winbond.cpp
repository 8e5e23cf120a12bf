/*
 * Bus accesses alone drive this flash model: a written byte joins the open page load, starts one
 * when armed_ is set, or feeds the command decoder, and a read closes an open load before it
 * answers with status, identification or array bytes. Busy time is counted in reads, not in clock
 * time. Accepted accesses, settle() and load() end by refreshing reads_array_ through update().
 */
#include "sim/winbond.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t command_address(uint32_t address) { return address & 0x7FFF; }

// The page of a byte address: address bits 8-18.

}  // namespace

Winbond::Winbond(std::span<uint8_t> array, const Config& config, ErrorLog& errors)
    : FlashChip(array, config, errors), device_(config.faults.da_without_46 ? other_device : device)
{
}

uint8_t Winbond::read(uint32_t address)
{
    // A read ends the byte-load window: the page is programmed now. A
    // prefix not followed by any byte lapses.
    if (load_.active) program();
    armed_ = false;
    if (busy_.on) {
        // The branch was taken before this tick, so even a read that ends the busy time returns
        // status rather than array data.
        busy_.tick(busy_forever_);
        toggle_ = !toggle_;
        update();
        return static_cast<uint8_t>((toggle_ ? 0x40 : 0x00) | (~last_written_ & 0x80));
    }
    update();
    if (id_) return (address & 1) != 0 ? device_ : manufacturer;
    return array_[address % array_.size()];
}

void Winbond::write(uint32_t address, uint8_t value)
{
    // Returning before last_written_ changes keeps status bit 7 tied to the byte of the running
    // operation.
    if (busy_.on) return;
    // All bytes of one load lie in the page of the first; the chip gives no
    // defined result for a byte outside it, so the model reports the byte
    // and leaves it out.
    if (load_.active && !load_.holds(address)) [[unlikely]] {
        stray(address);
        return;
    }
    last_written_ = value;
    // The open load is tested first, so 0xAA at 0x5555 inside a load is page data, not the start
    // of a command.
    if (load_.active) {
        load_.put(address, value);
    } else if (armed_) {
        armed_ = false;
        start_load(address, value);
    } else {
        command(address, value);
    }
    update();
}

void Winbond::stray(uint32_t address)
{
    errors_.add("W29C040: page load of page 0x%03x (0x%05x-0x%05x): byte at 0x%05x is in another page, ignored",
                load_.page, load_.first_address(), load_.last_address(), address);
}

void Winbond::command(uint32_t address, uint8_t value)
{
    uint32_t a = command_address(address);
    Step step = step_;
    // Idle is the default outcome: a case sets step_ again only when its byte continues the
    // sequence, so a mismatching byte is used up and not tried as a new start.
    step_ = idle;
    switch (step) {
    case idle:
        if (a == 0x5555 && value == 0xAA)
            step_ = aa;
        else if (!protection_)
            start_load(address, value);
        break;
    case aa:
        if (a == 0x2AAA && value == 0x55) step_ = aa55;
        break;
    case aa55:
        if (a != 0x5555) break;
        if (value == 0xA0) {
            protection_ = true;
            armed_ = true;
        } else if (value == 0x80) {
            step_ = aa5580;
        } else if (value == 0xF0) {
            id_ = false;
        }
        break;
    case aa5580:
        if (a == 0x5555 && value == 0xAA) step_ = aa5580aa;
        break;
    case aa5580aa:
        if (a == 0x2AAA && value == 0x55) step_ = aa5580aa55;
        break;
    case aa5580aa55:
        if (a != 0x5555) break;
        if (value == 0x60) {
            id_ = true;
        } else if (value == 0x10) {
            id_ = false;
            std::fill(array_.begin(), array_.end(), uint8_t{0xFF});
            // write() has just recorded the command byte 0x10, whose complement would make status
            // bit 7 read 1; 0xFF makes it read 0 until the erased bytes show 1.
            last_written_ = 0xFF;
            busy_.start(erase_busy_reads_, busy_forever_);
        } else if (value == 0x20) {
            protection_ = false;
        }
        break;
    }
}

void Winbond::start_load(uint32_t address, uint8_t value)
{
    id_ = false;
    load_.start(address, value);
}

// The chip erases the page and programs the bytes loaded into it.
void Winbond::program()
{
    load_.active = false;
    uint32_t base = load_.first_address() % static_cast<uint32_t>(array_.size());
    // page_size stands for no loaded byte found yet. Loading only offsets 0x12 to 0x15 leaves
    // first at 0x12, so a bad unit corrupts a byte that was loaded, not an erased one.
    uint32_t first = page_size;
    for (uint32_t n = 0; n < page_size; ++n) {
        array_[base + n] = load_.loaded[n] ? load_.buffer[n] : uint8_t{0xFF};
        if (load_.loaded[n] && first == page_size) first = n;
    }
    if (bad_unit_.spoils(load_.page)) array_[base + first] ^= 0x01;
    busy_.start(program_busy_reads_, busy_forever_);
}

void Winbond::update()
{
    reads_array_ = !(load_.active || armed_ || busy_.on || id_);
}

ChipMode Winbond::mode() const
{
    if (load_.active || armed_) return ChipMode::loading;
    if (busy_.on) return ChipMode::busy;
    if (id_) return ChipMode::id;
    return ChipMode::array;
}

void Winbond::settle()
{
    if (load_.active) program();
    armed_ = false;
    // Comes after program(), which makes the chip busy again; a chip set to stay busy forever is
    // left as it is.
    if (!busy_forever_) busy_.on = false;
    update();
}

void Winbond::save(StateWriter& w) const
{
    w.put("winbond.step", step_);
    w.put("winbond.protection", protection_);
    w.put("winbond.armed", armed_);
    w.put("winbond.id", id_);
    load_.save(w, "winbond.");
    w.put("winbond.busy", busy_.on);
    w.put("winbond.busy_reads_left", busy_.left);
    w.put("winbond.toggle", toggle_);
    w.put("winbond.last_written", last_written_);
    bad_unit_.save(w);
}

void Winbond::load(StateReader& r)
{
    uint8_t step = 0;
    r.get("winbond.step", step);
    // The last enumerator is 5, so a stored 6 or more falls back to idle instead of becoming an
    // invalid Step.
    step_ = step <= aa5580aa55 ? static_cast<Step>(step) : idle;
    r.get("winbond.protection", protection_);
    r.get("winbond.armed", armed_);
    r.get("winbond.id", id_);
    load_.load(r, "winbond.");
    r.get("winbond.busy", busy_.on);
    r.get("winbond.busy_reads_left", busy_.left);
    r.get("winbond.toggle", toggle_);
    r.get("winbond.last_written", last_written_);
    bad_unit_.load(r);
    update();
}

}  // namespace sim
