// The flash chips a flash cartridge can carry, one row each, and a row for
// none (a mask-ROM cartridge). The chip models take their sizes, codes and
// command sets from their rows; config.toml, its checks and kfl14-sim take
// the names and capacities from the table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/hardware/config.h"

namespace sim {

// What a completed command sequence asks of the chip.
enum class FlashOp : uint8_t {
    identify,      // reads show the identification codes
    reset,         // reads show the array again
    status,        // reads show the status register
    program,       // a page load follows
    chip_erase,    // every byte becomes 0xFF
    sector_erase,  // the sector of the command byte's address becomes 0xFF
    unprotect,     // software data protection off
};

// A command: AA at 5555, 55 at 2AAA, then the code at 5555. A code that
// follows 80 instead needs AA at 5555 and 55 at 2AAA a second time first.
struct FlashCommand {
    uint8_t code;
    bool after_80;  // the six-cycle form
    FlashOp op;
    bool anywhere = false;  // the code may come at any address, not only 5555
};

struct FlashKind {
    Flash id;
    const char* name;   // in config.toml and on kfl14-sim's command line
    const char* maker;  // nullptr for none
    const char* part;   // the part number, in misuse messages
    uint32_t capacity;  // bytes; 0 without a chip
    // Bytes of one page load: the bytes of a load lie in one such page, and
    // a bad_page fault counts in them. unit is what help texts call it.
    uint32_t page_size;
    const char* unit;
    // The identification codes: the manufacturer code at word 0, the device
    // code at word 1, zeros up to id_words, repeating.
    uint8_t manufacturer;
    uint8_t device;
    uint8_t id_words;
    // The command set counts bytes (0) or 16-bit words (1): command and
    // identification addresses are byte address >> command_shift, decoded
    // from the low 15 bits.
    uint8_t command_shift;
    uint32_t sector_size;  // bytes one sector erase clears; 0: the chip has none
    // A page load ends, and programming starts, when this long passes
    // between two of its bytes; 0: only a read ends it.
    uint32_t byte_load_window_ns;
    std::span<const FlashCommand> commands;

    bool present() const { return capacity != 0; }
    uint32_t pages() const { return present() ? capacity / page_size : 0; }
};

// Every row: the chips first, then none.
std::span<const FlashKind> flash_kinds();
const FlashKind& flash_kind(Flash id);
// The row of that name, if there is one.
const FlashKind* flash_kind(std::string_view name);

// "Winbond 4-Mbit, 512 KB"; "a mask ROM" for none.
std::string flash_description(const FlashKind& kind);

}  // namespace sim
