// What kfl14 adds after a dump: the file's hashes, its look-up in the DATs
// in use (dump databases such as No-Intro's) and the dump report. The
// commands' own output is untouched: the hashes and the verdict are lines
// on standard error, the report a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The exit status of a dump or file that matches no good entry of the DATs
// in use (no entry, a bad dump, or an entry marked as a bad dump).
inline constexpr uint8_t no_good_match = 3;

// A DAT named on the command line (--dat), and the report file (--report;
// the last one given counts). The paths are kept, not copied.
void dump_use_dat(const char* path);
void dump_use_report(const char* path);
// The report file --report named; nullptr when none was.
const char* dump_report_path();
// The report as JSON (--report-format json) or as text lines; unset, a
// report file whose name ends in ".json" is JSON.
void dump_use_report_format(bool json);
// Whether --dat or --report was given; whether --dat was; whether
// --report was.
bool dump_asked();
bool dump_dats_named();
bool dump_reports();

// Loads the DATs named by KFL14_DAT (a colon-separated list) and by
// dump_use_dat, and starts the clock of the report. Called before the card
// is touched. False when one cannot be used, after one line on standard
// error saying which and how to fix it.
bool dump_load_dats();

// What a command leaves for the checks: a dump of the cartridge read by
// the header's size (backup) or of the whole flash chip, a verify of a file
// against it, a check of a file alone; none for every other command.
// A save (--backup-save, --restore-save): hashed and reported, never looked
// up in a DAT.
enum class dump_kind : uint8_t { none, backup, whole_chip, verify, check, save };

// The card a dump came from, for the report.
struct dump_card {
    unsigned port_number;    // 1 or 2: its place in the printer-port table
    uint16_t base;           // the port's base
    const char* way;         // how the port is reached ("" unknown)
    bool epp;                // the link runs EPP cycles, else SPP
    const char* flash_chip;  // the chip's name; nullptr: no flash chip answered
};

// The command whose file is checked.
struct dump_run {
    dump_kind kind;
    const char* option;     // as typed: "-b"
    const char* file_name;  // nullptr: none was given
    const dump_card* card;  // nullptr: the command reads the file alone
    // A save's: the cartridge's header (0x100-0x14F) as the command read
    // it, and what the file holds; nullptr for the others.
    const uint8_t* cart_header = nullptr;
    const char* save_layout = nullptr;
    // The command's own facts, after the backup's banks in the report.
    std::vector<std::pair<std::string, std::string>> facts = {};
    // A dump that is a good match of a DAT entry takes the entry's ROM name
    // in its folder (--name-from-dat), never replacing a file.
    bool rename_to_entry = false;
};

// Why name, a ROM name from a DAT, cannot name a file in the dump's folder:
// a '/', a "..", a control byte, none or more than 255 bytes; nullptr when
// it can.
const char* dat_name_refusal(const std::string& name);

// After a dump command (run.kind not none) on run.file_name ended with
// status: when it succeeded, the hash line and, with DATs in use, the
// verdict on standard error, and the report. Returns the exit status:
// status, no_good_match when DATs are in use and none has a good entry that
// matches, 1 when the file could not be read back or the report could not
// be written. Any other command, or a failed one, keeps its status.
// A backup held back for its report (files_hold_placing, process/files.h)
// is put in place with it, or, when the report or the reading back
// failed, dropped with it: the older backup and report stay together.
uint8_t dump_finish(uint8_t status, const dump_run& run);

// Forgets the DATs and the report (tests).
void dump_reset();
