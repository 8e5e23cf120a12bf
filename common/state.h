// Process-wide state shared by every subsystem of kfl14. Each run is one
// short process performing one command, so the state is plain globals;
// run (app/run.h) sets the few that the start-up resets.
#pragma once

#include <cstdint>

class File;  // an open file of the files seam, process/files.h

// The transfer buffer: the only place where data passes between a file and
// the cartridge. Seen as bytes or as little-endian 16-bit words.
union mix_buffer {
    uint8_t buffer[32768];
    uint16_t bufferx[16384];
};
static_assert(sizeof(mix_buffer) == 32768);

extern mix_buffer mix;
extern uint16_t idx;  // offset in mix of the page being moved
extern uint16_t i;    // bytes within a page
extern uint16_t j;    // pages within a bank
extern uint8_t temp;  // last byte read in the compare loops

// Command code, one ASCII letter.
extern uint8_t cmd;

// Flash family: 0 none, 4 Winbond 4-Mbit, 16 Macronix 16-Mbit.
extern uint8_t eeprom_type;

// Game Boy header values.
extern uint8_t cart_type;
extern uint8_t rom_size;
extern uint8_t ram_size;
extern uint8_t header_ok;
extern uint16_t gcrc;
extern uint8_t mbc1_exp;

// File state: at most one file is open at any time.
extern const char* file_name;
// The command line a user types for the command in use, its file name
// made up ("kfl14 -b back.gb"): the advice of a missing file name shows it.
extern const char* command_example;
extern File* fptr;
extern uint32_t filesize;
extern uint32_t maxfilesize;
extern uint8_t num_page;  // 16 KB banks in the image last opened

// The banks of the last backup whose two reads differed, in bank order.
extern uint8_t unsteady_bank_list[0x80];
extern uint8_t unsteady_bank_count;

// Save RAM state.
extern uint16_t bank_size;
extern uint16_t bank;
extern uint8_t sram_bank_num;
extern uint8_t pocket_camera;
extern uint8_t sram_banking;  // 1 once enable_sram_bank set banking mode 1: end_sram_bank sets 0 again

// The saves as emulators keep them (--backup-save, --restore-save).
extern uint8_t mbc2_save_256;      // 1: an MBC2 save of 256 bytes, two cells a byte (--mbc2-save 256)
extern uint8_t clock_setting;      // what a restore does with the clock: clock_advance, _stored, _keep
extern uint8_t cart_header[0x50];  // the cartridge's 0x100-0x14F, as the save commands read it
extern uint8_t cart_header_read;   // 1 once cart_header holds them
extern char save_layout[128];      // what the save file holds, for the report

// Link state.
extern uint8_t port_type;  // 0 EPP, anything else SPP
extern uint8_t epp_spp;    // 1 when the SPP probe succeeded
extern uint16_t port[2];   // the printer-port table
extern uint8_t port_no;
extern uint16_t port_8;       // data
extern uint16_t port_9;       // status
extern uint16_t port_a;       // control
extern uint16_t port_b;       // EPP address
extern uint16_t port_c;       // EPP data
extern uint8_t card_watched;  // 1 once the card answered in EPP mode: a time-out then means it is gone

// Command codes.
inline constexpr uint8_t cmd_write = 'w';
inline constexpr uint8_t cmd_load_all_sram = 'L';
inline constexpr uint8_t cmd_load_sram_bank = 'l';
inline constexpr uint8_t cmd_save_all_sram = 'R';
inline constexpr uint8_t cmd_save_sram_bank = 'r';
inline constexpr uint8_t cmd_id = 'i';
inline constexpr uint8_t cmd_erase = 'e';
inline constexpr uint8_t cmd_test_sram = 't';
inline constexpr uint8_t cmd_test_sram_write = 'T';
inline constexpr uint8_t cmd_test_all = 'A';
inline constexpr uint8_t cmd_backup = 'b';
inline constexpr uint8_t cmd_backup_all = 'B';
inline constexpr uint8_t cmd_verify = 'v';
inline constexpr uint8_t cmd_check = 'c';
inline constexpr uint8_t cmd_diagnose = 'd';
inline constexpr uint8_t cmd_backup_save = 's';
inline constexpr uint8_t cmd_restore_save = 'S';

// clock_setting: set the clock from a save's trailer advanced by the time
// since its stamp, as the trailer has it, or leave it running as it is.
inline constexpr uint8_t clock_advance = 0;
inline constexpr uint8_t clock_stored = 1;
inline constexpr uint8_t clock_keep = 2;

// Puts every variable back to its value at process start. A process makes
// one run; tests that run several commands in one process call this.
void reset_state();
