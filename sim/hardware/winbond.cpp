/*
 * Answers reads and carries out commands for a flash chip that is written a page at a time. In
 * show() a running program or erase hides identification, and identification hides the array;
 * showing() tests in that same order, and the two must agree. A program command only arms the
 * chip: the bytes gather in a page load, and program() puts them in the array and starts the busy
 * period, which busy reads then tick.
 */
#include "sim/hardware/winbond.h"

#include <algorithm>

namespace sim {

Winbond::Winbond(std::span<uint8_t> array, const Config& config, ErrorLog& errors, const Clock* clock)
    : FlashChip(flash_kind(Flash::win4), array, config, errors, clock)
{
    if (config.faults.da_without_46) device_ = other_device;
}

uint8_t Winbond::show(uint32_t address)
{
    if (busy_.on) {
        busy_.tick(busy_forever_);
        toggle_ = !toggle_;
        // Starting with toggle_ clear and 0x35 as the last byte, successive reads give 0xC0, 0x80,
        // 0xC0.
        return static_cast<uint8_t>((toggle_ ? 0x40 : 0x00) | (~last_written_ & 0x80));
    }
    if (id_) return identification(address);
    return array_[address % size()];
}

ChipMode Winbond::showing() const
{
    if (busy_.on) return ChipMode::busy;
    if (id_) return ChipMode::id;
    return ChipMode::array;
}

void Winbond::perform(FlashOp op, uint32_t)
{
    switch (op) {
    case FlashOp::program:
        // Protection comes back on with this command, even after unprotect has cleared it.
        protection_ = true;
        arm();
        break;
    case FlashOp::reset: id_ = false; break;
    case FlashOp::identify: id_ = true; break;
    case FlashOp::chip_erase:
        id_ = false;
        std::fill(array_.begin(), array_.end(), uint8_t{0xFF});
        last_written_ = 0xFF;
        busy_.start(erase_busy_reads_, busy_forever_);
        break;
    case FlashOp::unprotect: protection_ = false; break;
    case FlashOp::status:
    case FlashOp::sector_erase: break;
    }
}

void Winbond::outside_command(uint32_t address, uint8_t value)
{
    if (!protection_) start_load(address, value);
}

// The chip erases the page and programs the bytes loaded into it.
void Winbond::program(const PageLoad& load)
{
    uint32_t base = load.first_address() % size();
    uint32_t page_size = kind_.page_size;
    // page_size stands for no loaded byte found yet; the loop keeps the lowest loaded offset,
    // where a bad page gets its wrong bit.
    uint32_t first = page_size;
    for (uint32_t n = 0; n < page_size; ++n) {
        array_[base + n] = load.loaded()[n] ? load.bytes()[n] : uint8_t{0xFF};
        if (load.loaded()[n] && first == page_size) first = n;
    }
    if (bad_unit_.spoils(load.page())) array_[base + first] ^= 0x01;
    busy_.start(program_busy_reads_, busy_forever_);
}

void Winbond::state(Archive& a)
{
    decoder_.state(a, "winbond.step");
    a.flag("winbond.protection", protection_);
    a.flag("winbond.armed", armed_);
    a.flag("winbond.id", id_);
    load_.state(a, "winbond.");
    busy_.state(a, "winbond.");
    a.flag("winbond.toggle", toggle_);
    a.number("winbond.last_written", last_written_);
    bad_unit_.state(a);
    update();
}

}  // namespace sim
