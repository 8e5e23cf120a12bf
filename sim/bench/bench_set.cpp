/*
 * Changes settings of an existing bench in one step while holding its lock. The values are applied
 * in order to a loaded copy, which is checked once at the end, so two values that only fit
 * together can be set in one call. config.toml is replaced only when that check passes, and a
 * saved state that no longer loads is then deleted.
 */
#include <unistd.h>

#include <vector>

#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"
#include "sim/bench/config_check.h"
#include "sim/bench/config_keys.h"
#include "sim/bench/posix_files.h"

namespace sim {

bool set_bench_value(const std::string& dir, const std::string& key, const std::string& value,
                     std::string& error, bool* powered_off)
{
    return set_bench_values(dir, {{key, value}}, error, powered_off);
}

bool set_bench_values(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& values,
                      std::string& error, bool* powered_off)
{
    if (powered_off) *powered_off = false;
    // Refused before the bench is touched, so one fixed key stops the whole call.
    for (const auto& [key, value] : values) {
        if (const ConfigKey* k = config_key(key); k && !k->settable) {
            error = key + " fixes the size of " + (key == "sram_size" ? bench_sram_file : bench_rom_file) +
                    " and cannot change on a bench: make a new bench with `kfl14-sim new`, or put another "
                    "cartridge in with `kfl14-sim swap`";
            return false;
        }
    }
    if (!check_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    Config config;
    bool ok = load_bench_config(dir, config, error);
    // After the first failure ok skips the remaining values, and error keeps that failure's
    // message.
    for (const auto& [key, value] : values) ok = ok && set_config_value(config, key, value, error);
    ok = ok && check_config(config, error);
    std::string state_path = in_dir(dir, bench_state_file);
    std::string state;
    bool fits = true;
    if (ok) {
        FileRead read = read_bench_text(dir, bench_state_file, state, error);
        ok = read != FileRead::failed;
        // Without a state file fits stays true, as there is nothing to discard.
        if (read == FileRead::ok) {
            // Blank memories of the right sizes are enough: only whether load_state accepts the
            // text counts, and the Machine is thrown away.
            std::vector<uint8_t> rom(config.rom_size);
            std::vector<uint8_t> sram(config.sram_size);
            fits = Machine(config, rom, sram).load_state(state);
        }
    }
    // Comes before the state is deleted, so a failed replacement leaves the old settings with
    // their state.
    ok = ok && replace_file(in_dir(dir, bench_config_file), format_config(config), error);
    if (ok && !fits) {
        ::unlink(state_path.c_str());
        if (powered_off) *powered_off = true;
    }
    ::close(lock);
    return ok;
}

}  // namespace sim
