#include "sim/bench/bench_swap.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "sim/bench/bench_config.h"
#include "sim/bench/bench_dir.h"
#include "sim/bench/config_check.h"
#include "sim/bench/posix_files.h"
#include "sim/hardware/flash_kind.h"

namespace sim {

namespace {

bool remove_state(const std::string& dir, std::string& error)
{
    std::string path = in_dir(dir, bench_state_file);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    int code = errno;
    error = "cannot remove " + path + ": " + system_error(code) + writable_remedy(dir, code);
    return false;
}

}  // namespace

bool swap_cartridge(const std::string& dir, const Config& cartridge, std::span<const uint8_t> rom_image,
                    std::string& error)
{
    if (!check_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    Config config;
    bool ok = load_bench_config(dir, config, error);
    if (ok) {
        config.flash = cartridge.flash;
        config.mapper = cartridge.mapper;
        config.rom_size = cartridge.rom_size;
        config.sram_size = cartridge.sram_size;
        ok = check_rom_image(config, rom_image, error);
        if (ok && !check_config(config, error)) {
            error = "the new cartridge does not fit the bench's other settings: " + error +
                    " (change them first with `kfl14-sim set`)";
            ok = false;
        }
    }
    if (ok) {
        std::string rom(config.rom_size, '\xFF');
        std::copy(rom_image.begin(), rom_image.end(), rom.begin());
        ok = replace_file(in_dir(dir, bench_rom_file), rom, error) &&
             replace_file(in_dir(dir, bench_sram_file), std::string(config.sram_size, '\0'), error) &&
             replace_file(in_dir(dir, bench_config_file), format_config(config), error) &&
             remove_state(dir, error);
    }
    ::close(lock);
    return ok;
}

bool reset_bench(const std::string& dir, std::string& error)
{
    if (!check_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    Config config;
    bool ok = load_bench_config(dir, config, error) && remove_state(dir, error);
    ::close(lock);
    return ok;
}

}  // namespace sim
