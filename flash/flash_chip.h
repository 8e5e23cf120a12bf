// The flash chips a flash cartridge carries, one row each. eeprom_type
// holds the chip's number, 0 when no chip answered; find_chip turns it into
// the chip's row.
#pragma once

#include <cstdint>
#include <optional>

#include "common/state.h"
#include "flash/macronix.h"
#include "flash/winbond.h"

// The chips the cost model has a model of, as it names them (win4, mx16):
// the time announced before a long command follows the chip's.
enum class timed_chip : uint8_t { win4, mx16 };

struct flash_chip {
    uint8_t eeprom_type;
    const char* maker;  // the maker alone: "the Winbond identification"
    const char* name;   // maker and size, in messages and the dump report
    // The identification codes: the manufacturer code at cartridge address
    // 0x0000, the device code at device_code_adr.
    uint8_t manufacturer_code;
    uint8_t device_code;
    uint16_t device_code_adr;
    uint32_t capacity;     // bytes: the largest image
    uint8_t backup_banks;  // 16 KB banks of a whole-chip backup
    uint16_t sram_banks;   // 8 KB SRAM banks of the cartridge
    // Programming only clears bits, so the chip is erased whole before a
    // write; otherwise each page is erased as it is programmed.
    bool erase_before_write;
    uint8_t (*erase)();
    void (*id)();
    uint8_t (*write_16k)(uint8_t bank_16k);
    // The smallest part a write of what changed can touch. A chip that
    // erases each page as it programs it writes single pages (page j of a
    // bank, from mix[idx]); the other erases sectors of sector_banks banks
    // and writes them again whole.
    uint8_t (*write_page)(uint8_t bank_16k) = nullptr;
    uint8_t sector_banks = 0;
    uint8_t (*erase_sector)(uint8_t bank_16k) = nullptr;
    // The cost model's chip; none: no time is announced for a run on it.
    std::optional<timed_chip> time_kind;
};

inline constexpr flash_chip flash_chips[] = {
    {.eeprom_type = 4,
     .maker = "Winbond",
     .name = "Winbond 4-Mbit",
     .manufacturer_code = 0xDA,
     .device_code = 0x46,
     .device_code_adr = 0x0001,
     .capacity = 0x80000,  // 512 KB
     .backup_banks = 32,
     .sram_banks = 4,
     .erase_before_write = false,
     .erase = win_erase,
     .id = win_id,
     .write_16k = win_write_eeprom_16k,
     .write_page = win_write_page,
     .time_kind = timed_chip::win4},
    // The codes sit at word addresses 0 and 1, bytes 0 and 2 on the
    // cartridge's 8-bit bus.
    {.eeprom_type = 16,
     .maker = "Macronix",
     .name = "Macronix 16-Mbit",
     .manufacturer_code = 0xC2,
     .device_code = 0xF1,
     .device_code_adr = 0x0002,
     .capacity = 0x200000,  // 2 MB
     .backup_banks = 128,
     .sram_banks = 16,
     .erase_before_write = true,
     .erase = mx_erase,
     .id = mx_id,
     .write_16k = mx_write_eeprom_16k,
     .sector_banks = mx_sector_banks,
     .erase_sector = mx_erase_sector,
     .time_kind = timed_chip::mx16},
};

inline constexpr const flash_chip& winbond_chip = flash_chips[0];
inline constexpr const flash_chip& macronix_chip = flash_chips[1];

// The row of the chip numbered type; null for 0 and any other number.
constexpr const flash_chip* find_chip(uint8_t type)
{
    for (const flash_chip& chip : flash_chips)
        if (chip.eeprom_type == type) return &chip;
    return nullptr;
}

// The row of the chip check_eeprom found; null when none was.
inline const flash_chip* found_chip() { return find_chip(eeprom_type); }
