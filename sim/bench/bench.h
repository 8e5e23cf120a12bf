// A simulated bench: a directory that holds a powered Tolvar card with its
// cartridge from run to run (its files: sim/bench/bench_dir.h). rom.bin and
// sram.bin are mapped shared, so the machine reads and writes the files
// themselves; state is written at close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/bench/bench_dir.h"
#include "sim/bench/cartridge_process.h"
#include "sim/bench/file_mapping.h"
#include "sim/hardware/config.h"
#include "sim/hardware/machine.h"

namespace sim {

class Bench {
public:
    // What the run needs of the bench.
    enum class Use : uint8_t {
        card,        // the card: the bench is locked for the run
        ports_only,  // the printer ports only (a run that checks a file): while
                     // another run holds the bench, or where the bench is
                     // read-only, its ports are opened with no card on them,
                     // and nothing is saved at close
    };

    // Locks the bench, checks its files and builds the machine in the saved
    // state. On failure returns nullptr, has changed nothing, and error is one
    // line naming the problem and the fix.
    static std::unique_ptr<Bench> open(const std::string& dir, std::string& error, Use use = Use::card);

    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    Machine& machine() { return *machine_; }
    const Config& config() const { return config_; }
    const std::string& dir() const { return dir_; }
    std::span<uint8_t> rom() { return rom_.bytes(); }
    std::span<uint8_t> sram() { return sram_.bytes(); }

    // True when device and inode are those of one of the bench's files
    // (config.toml, rom.bin, sram.bin, state, misuse.log): a run must not
    // write into them. name is then set to the file's path.
    bool holds(dev_t device, ino_t inode, std::string& name) const;
    // The same test by the files' names alone, for a bench in dir that is
    // not open (yet): what a run about to wait for it must not write.
    static bool names(const std::string& dir, dev_t device, ino_t inode, std::string& name);
    // True when path, which need not exist, is a name in the bench
    // directory that the bench uses itself: one of its files or the
    // temporary file (FILE.tmp) it writes before renaming it over FILE. A
    // file made there would be replaced or removed under the run. name is
    // then set to the path.
    bool uses_name(const std::string& path, std::string& name) const;

    // Saves the state and this run's misuse, unmaps the storage and unlocks.
    // Returns false, with error set, when either could not be saved; the
    // bench is released all the same. Later calls do nothing.
    bool close(std::string& error);
    void close();

private:
    Bench() = default;

    std::string dir_;
    int lock_fd_ = -1;
    bool card_ = true;
    Config config_;
    FileMapping rom_;
    FileMapping sram_;
    // The storage of a bench opened without its card.
    std::vector<uint8_t> own_rom_;
    std::vector<uint8_t> own_sram_;
    // The cartridge of another model (cartridge = "mgba"), which holds
    // sram.bin itself; declared before the machine, which uses it.
    std::unique_ptr<CartridgeProcess> other_;
    std::unique_ptr<Machine> machine_;
};

// Builds a bench in a new directory: the files are written in a temporary
// directory beside dir, which is then renamed to dir, so dir is either a
// whole bench or untouched. dir must not exist or be empty. A flash chip
// starts erased (0xFF) with rom_image copied to its start; a mask ROM is
// rom_image, which must hold rom_size bytes. The SRAM starts as
// sram_image, then zeros, and the card as just powered on. An MBC3's clock
// reads clock now (nullptr: 0:00:00:00) and runs from there. other: the
// cartridge of another model (config.cartridge), just powered on with
// rom_image; sram.bin is then sram_image as it is, its save file.
bool create_bench(const std::string& dir, const Config& config, std::span<const uint8_t> rom_image,
                  std::string& error, std::span<const uint8_t> sram_image = {},
                  const RtcTime* clock = nullptr, CartridgeBus* other = nullptr);

// Reads and checks dir/config.toml without opening the bench.
bool read_bench_config(const std::string& dir, Config& config, std::string& error);

// Changes one settable key of config.toml (same names and value forms as
// set_config_value), checking the result as a whole. Refuses a bench in use
// and leaves the bench as it was on any error. A change that makes the saved
// state no longer fit the hardware (another port table, another mapper)
// removes the state, as unplugging the card would: the next run finds the
// card just powered on, and powered_off is set.
bool set_bench_value(const std::string& dir, const std::string& key, const std::string& value,
                     std::string& error, bool* powered_off = nullptr);
// The same for several keys, changed in the order given and checked as a
// whole once all are changed: all are written, or none.
bool set_bench_values(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& values,
                      std::string& error, bool* powered_off = nullptr);

}  // namespace sim
