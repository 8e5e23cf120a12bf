// The files of a bench directory, and the steps every use of one starts
// with: finding the bench, locking it, reading its config.toml. Every error
// is one line naming the problem and the fix.
//
//   config.toml  the printer ports, the card's port, the cartridge, busy
//                times and faults (sim::Config), see sim/bench/bench_config.h
//   rom.bin      the flash chip's contents or the mask ROM, rom_size bytes
//   sram.bin     the save RAM, sram_size bytes
//   state        the card's and the cartridge's registers (Machine::save_state)
//   misuse.log   the hardware misuse the last run committed, when there was any
//
// The lock is held on the directory itself while a run has the bench open:
// no file in it can be deleted or replaced to let a second run in.
#pragma once

#include <cstddef>
#include <string>

#include "sim/bench/posix_files.h"
#include "sim/hardware/config.h"

namespace sim {

inline constexpr const char* bench_config_file = "config.toml";
inline constexpr const char* bench_rom_file = "rom.bin";
inline constexpr const char* bench_sram_file = "sram.bin";
inline constexpr const char* bench_state_file = "state";
inline constexpr const char* bench_misuse_file = "misuse.log";
// Present while a swap puts its new files in place (sim/bench/bench_swap.h):
// a bench that holds it is half-swapped until the next swap or reset ends
// the swap.
inline constexpr const char* bench_swap_file = "swap";

// The most bytes config.toml and state can hold: both are a few kilobytes
// of text.
inline constexpr size_t bench_text_limit = 1 << 20;

// The directory exists and holds a config.toml, and no swap was stopped
// half-way in it.
bool check_bench_dir(const std::string& dir, std::string& error);
// The same, half-swapped or not: for the swap and the reset, which end a
// stopped swap.
bool find_bench_dir(const std::string& dir, std::string& error);

// A run saves the card's state in the directory: it must be writable.
bool check_bench_writable(const std::string& dir, std::string& error);

// Takes the bench's lock without waiting. Returns the descriptor holding
// it, or -1; busy is set when another run holds the lock.
int lock_bench(const std::string& dir, std::string& error, bool* busy = nullptr);

// What to do when a file of the bench in dir cannot be opened for writing
// (code EACCES, EPERM or EROFS): ": a run writes to its bench ..."; empty
// for any other code.
std::string writable_remedy(const std::string& dir, int code);

// Reads dir/config.toml and checks the settings as a whole.
bool load_bench_config(const std::string& dir, Config& config, std::string& error);

// Reads dir/state (or misuse.log) as read_text does, with the fix its
// errors name.
FileRead read_bench_text(const std::string& dir, const char* file, std::string& text, std::string& error);

}  // namespace sim
