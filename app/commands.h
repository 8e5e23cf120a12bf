// The commands of kfl14, one row each: the option that selects it, its
// code in cmd, what it needs of the card, the routine that runs it, and
// every fact the rest of the run asks about it. A new command is its row
// and its routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cost/protocol_model.h"
#include "dump/dump_check.h"

struct command {
    uint8_t code;  // the value of cmd
    // The option that selects the command, its dash included. With
    // bank_option it is a prefix that at least one more character follows,
    // and a bank number is read behind it.
    const char* option;
    uint8_t (*routine)();      // returns the command's status, the run's exit code
    bool needs_card = true;    // false: the command reads a file only
    bool needs_flash = false;  // without a flash chip "Flash memory not present!!!" instead
    // A second option that selects it with pocket_camera set.
    const char* camera = nullptr;
    bool bank_option = false;
    // The routine runs right after the size limit; the others with a card
    // run after a second flash probe and SetSramBank, which sets bank_size.
    bool before_sram_banks = false;
    // How a user types it, with a made-up file name; the camera option's
    // own where it has one.
    const char* example = nullptr;
    const char* camera_example = nullptr;
    // What the file it writes is called in a message ("the backup"); nullptr
    // for a command that writes no file. The target is checked before the
    // card is touched (app/output_targets.h).
    const char* writes = nullptr;
    // What it leaves for the dump checks (--dat, --report).
    dump_kind dumps = dump_kind::none;
    // What the cost model times it as; none: it is never long.
    std::optional<model::Command> timed_as = std::nullopt;
    // Its lines in the help text (the rows' order), the camera option's after them.
    const char* help = nullptr;
    const char* camera_help = nullptr;
};

inline constexpr size_t command_count = 17;
extern const command commands[command_count];

// The row of code; nullptr for a code no option selects.
const command* find_command(uint8_t code);

// "-c": the header and the global checksum of the image file file_name.
// Needs no card. Returns the exit code: the checksum pass's status, or 0xFF
// when the header does not pass.
uint8_t check_rom_file();

// "-l" and a file alone: writes the ROM file into the flash chip and
// verifies it, or with --changed-only only what differs from it.
uint8_t write_cart();

// "--diagnose": the cartridge's contacts, bank switching and reads checked,
// the save RAM too with --diagnose-sram. 0 when nothing was found, else
// diagnose_found.
uint8_t diagnose();
inline constexpr uint8_t diagnose_found = 4;

// "-ta": writes and verifies the ROM file into the flash chip, then tests
// the SRAM as "-tsf" does. Returns 0xFF when the cartridge write fails (the
// SRAM is not touched), else the SRAM test's status.
uint8_t test_all();

// The message for a flash command on a cartridge without a flash chip;
// returns 1.
uint8_t flash_not_present();
