#include "sim/winbond.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t command_address(uint32_t address) { return address & 0x7FFF; }

// The page of a byte address: address bits 8-18.
constexpr uint32_t page_of(uint32_t address) { return (address >> 8) & 0x7FF; }

}  // namespace

Winbond::Winbond(std::span<uint8_t> array, const Config& config, ErrorLog& errors)
    : FlashChip(array, config, errors), device_(config.faults.da_without_46 ? other_device : device)
{
}

uint8_t Winbond::read(uint32_t address)
{
    // A read ends the byte-load window: the page is programmed now. A
    // prefix not followed by any byte lapses.
    if (loading_) program();
    armed_ = false;
    if (busy_.on) {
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
    if (busy_.on) return;
    // All bytes of one load lie in the page of the first; the chip gives no
    // defined result for a byte outside it, so the model reports the byte
    // and leaves it out.
    if (loading_ && page_of(address) != page_) [[unlikely]] {
        stray(address);
        return;
    }
    last_written_ = value;
    if (loading_) {
        uint32_t offset = address % page_size;
        buffer_[offset] = value;
        loaded_[offset] = true;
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
                page_, page_ * page_size, page_ * page_size + page_size - 1, address);
}

void Winbond::command(uint32_t address, uint8_t value)
{
    uint32_t a = command_address(address);
    Step step = step_;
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
    loading_ = true;
    id_ = false;
    page_ = page_of(address);
    loaded_.fill(false);
    buffer_[address % page_size] = value;
    loaded_[address % page_size] = true;
}

// The chip erases the page and programs the bytes loaded into it.
void Winbond::program()
{
    loading_ = false;
    uint32_t base = (page_ * page_size) % static_cast<uint32_t>(array_.size());
    uint32_t first = page_size;
    for (uint32_t n = 0; n < page_size; ++n) {
        array_[base + n] = loaded_[n] ? buffer_[n] : uint8_t{0xFF};
        if (loaded_[n] && first == page_size) first = n;
    }
    if (bad_unit_.spoils(page_)) array_[base + first] ^= 0x01;
    busy_.start(program_busy_reads_, busy_forever_);
}

void Winbond::update()
{
    reads_array_ = !(loading_ || armed_ || busy_.on || id_);
}

ChipMode Winbond::mode() const
{
    if (loading_ || armed_) return ChipMode::loading;
    if (busy_.on) return ChipMode::busy;
    if (id_) return ChipMode::id;
    return ChipMode::array;
}

void Winbond::settle()
{
    if (loading_) program();
    armed_ = false;
    if (!busy_forever_) busy_.on = false;
    update();
}

void Winbond::save(StateWriter& w) const
{
    w.put("winbond.step", step_);
    w.put("winbond.protection", protection_);
    w.put("winbond.armed", armed_);
    w.put("winbond.loading", loading_);
    w.put("winbond.id", id_);
    w.put("winbond.page", page_);
    w.put_bytes("winbond.buffer", buffer_);
    w.put_bits("winbond.loaded", loaded_);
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
    step_ = step <= aa5580aa55 ? static_cast<Step>(step) : idle;
    r.get("winbond.protection", protection_);
    r.get("winbond.armed", armed_);
    r.get("winbond.loading", loading_);
    r.get("winbond.id", id_);
    r.get("winbond.page", page_);
    page_ &= 0x7FF;
    r.get_bytes("winbond.buffer", buffer_);
    r.get_bits("winbond.loaded", loaded_);
    r.get("winbond.busy", busy_.on);
    r.get("winbond.busy_reads_left", busy_.left);
    r.get("winbond.toggle", toggle_);
    r.get("winbond.last_written", last_written_);
    bad_unit_.load(r);
    update();
}

}  // namespace sim
