// Winbond W29C040: 4 Mbit (512 K x 8) flash, programmed in 256-byte pages.
//
// Commands are decoded from the low 15 bits of the byte address. Software
// data protection (on by default, kept by the chip) requires the prefix
// AA@5555 55@2AAA A0@5555 before every page load; writes without it are
// ignored. The bytes of one page follow (the page is bits 8-18 of the
// first byte's address; a later byte outside it has no defined result, so
// the model logs it as misuse and leaves it out); when loading stops,
// which here is the first read of the chip, the chip erases the page and
// programs it, so bytes not loaded become 0xFF. While programming or erasing, bit 6 of every read
// toggles and bit 7 is the complement of the last byte written.
//
//   AA 55 80 AA 55 60   identification: 0xDA at byte 0, 0x46 at byte 1
//   AA 55 F0            identification exit
//   AA 55 80 AA 55 10   chip erase
//   AA 55 80 AA 55 20   protection off: plain writes load a page
//   AA 55 A0            protection on, and the page load follows
//
// With protection off a page load starts with any write that does not
// begin a command (0xAA at 0x5555 always begins one). A broken or
// out-of-order sequence returns the command decoder to idle. Writes while
// the chip is busy are ignored.
#pragma once

#include "sim/flash_chip.h"
#include "sim/page_load.h"

namespace sim {

class Winbond final : public FlashChip {
public:
    static constexpr uint8_t manufacturer = 0xDA;
    static constexpr uint8_t device = 0x46;
    // The device code of the Winbond-like chip of the da_without_46 fault.
    static constexpr uint8_t other_device = 0x45;
    static constexpr uint32_t page_size = 256;

    Winbond(std::span<uint8_t> array, const Config& config, ErrorLog& errors);

    uint8_t read(uint32_t address) override;
    void write(uint32_t address, uint8_t value) override;
    ChipMode mode() const override;
    bool protection() const override { return protection_; }
    void settle() override;
    void save(StateWriter& w) const override;
    void load(StateReader& r) override;

private:
    // How far an unlock sequence has come.
    enum Step : uint8_t { idle, aa, aa55, aa5580, aa5580aa, aa5580aa55 };

    void command(uint32_t address, uint8_t value);
    void start_load(uint32_t address, uint8_t value);
    void stray(uint32_t address);
    void program();
    void update();

    uint8_t device_;
    Step step_ = idle;
    bool protection_ = true;
    bool armed_ = false;  // the prefix was sent; the next write starts a page load
    bool id_ = false;
    PageLoad<page_size, 2048> load_;
    Busy busy_;
    bool toggle_ = false;
    uint8_t last_written_ = 0xFF;
};

}  // namespace sim
