// Macronix MX29F1610: 16 Mbit flash (2 M x 8 on the cartridge's 8-bit bus),
// programmed in 128-byte pages, erased by chip or by 128 KB sector.
//
// The command set counts 16-bit words: word = byte address >> 1, and the
// command addresses are decoded from the low 15 bits of the word address
// (word 0x5555 is byte 0xAAAA, word 0x2AAA is byte 0x5554).
//
//   AA 55 90            identification: 0xC2 at byte 0, 0xF1 at byte 2, the
//                       protection code of the sector at byte 4 (0x00,
//                       unprotected); odd bytes read 0x00
//   AA 55 F0            reset: read the array
//   AA 55 A0            page program: up to 128 bytes of one 128-byte page
//                       follow (the page of the first; a later byte outside
//                       it is logged as misuse and left out); programming
//                       starts when loading stops (here: the first read)
//                       and can only clear bits
//   AA 55 70            read the status register
//   AA 55 80 AA 55 10   chip erase
//   AA 55 80 AA 55 30   sector erase, 0x30 written anywhere in the sector
//
// After a program or erase command every read returns the status register
// until a reset: bit 7 clear while busy, then bit 7 set, with bit 5 for a
// failed erase and bit 4 for a failed program. Writes while busy are
// ignored; a broken or out-of-order sequence returns the decoder to idle.
#pragma once

#include "sim/flash_chip.h"
#include "sim/page_load.h"

namespace sim {

class Macronix final : public FlashChip {
public:
    static constexpr uint8_t manufacturer = 0xC2;
    static constexpr uint8_t device = 0xF1;
    static constexpr uint32_t page_size = 128;
    static constexpr uint32_t sector_size = 128 * 1024;

    static constexpr uint8_t status_ready = 0x80;
    static constexpr uint8_t status_erase_failed = 0x20;
    static constexpr uint8_t status_program_failed = 0x10;

    Macronix(std::span<uint8_t> array, const Config& config, ErrorLog& errors);

    uint8_t read(uint32_t address) override;
    void write(uint32_t address, uint8_t value) override;
    ChipMode mode() const override;
    void settle() override;
    void save(StateWriter& w) const override;
    void load(StateReader& r) override;

private:
    enum Step : uint8_t { idle, aa, aa55, aa5580, aa5580aa, aa5580aa55 };
    enum Reads : uint8_t { memory, ids, status_register };

    void command(uint32_t address, uint8_t value);
    void stray(uint32_t address);
    void program();
    void erase(uint32_t first, uint32_t count);
    void update();

    bool program_fails_;
    bool erase_fails_;
    Step step_ = idle;
    Reads reads_ = memory;
    bool armed_ = false;
    PageLoad<page_size, 16384> load_;
    Busy busy_;
    uint8_t status_ = status_ready;
};

}  // namespace sim
