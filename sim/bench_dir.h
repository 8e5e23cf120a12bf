// The files of a bench directory, and the steps every use of one starts
// with: finding the bench, locking it, reading its config.toml. Every error
// is one line naming the problem and the fix.
//
//   config.toml  the printer ports, the card's port, the cartridge, busy
//                times and faults (sim::Config), see sim/bench_config.h
//   rom.bin      the flash chip's contents or the mask ROM, rom_size bytes
//   sram.bin     the save RAM, sram_size bytes
//   state        the card's and the cartridge's registers (Machine::save_state)
//   misuse.log   the hardware misuse the last run committed, when there was any
//   lock         held while a run has the bench open
#pragma once

#include <string>

#include "sim/config.h"

namespace sim {

inline constexpr const char* bench_config_file = "config.toml";
inline constexpr const char* bench_rom_file = "rom.bin";
inline constexpr const char* bench_sram_file = "sram.bin";
inline constexpr const char* bench_state_file = "state";
inline constexpr const char* bench_misuse_file = "misuse.log";
inline constexpr const char* bench_lock_file = "lock";

// The directory exists and holds a config.toml.
bool check_bench_dir(const std::string& dir, std::string& error);

// Takes the bench's lock without waiting. Returns the descriptor holding
// it, or -1.
int lock_bench(const std::string& dir, std::string& error);

// What to do when a file of the bench in dir cannot be opened for writing
// (code EACCES, EPERM or EROFS): ": a run writes to its bench ..."; empty
// for any other code.
std::string writable_remedy(const std::string& dir, int code);

// Reads dir/config.toml and checks the settings as a whole.
bool load_bench_config(const std::string& dir, Config& config, std::string& error);

}  // namespace sim
