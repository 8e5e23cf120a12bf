#include "sim/bench/bench_swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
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

// The files a swap replaces, each written first as FILE.tmp.
constexpr const char* swapped_files[] = {bench_rom_file, bench_sram_file, bench_config_file};

std::string temporary_of(const std::string& dir, const char* file) { return in_dir(dir, file) + ".tmp"; }

// Puts every FILE.tmp that is left in place, removes the state (the card
// comes up as just powered on with the new cartridge) and then the mark:
// the second half of a swap, and what a stopped one still needs.
bool end_swap(const std::string& dir, std::string& error)
{
    for (const char* file : swapped_files) {
        const std::string temporary = temporary_of(dir, file);
        if (::rename(temporary.c_str(), in_dir(dir, file).c_str()) != 0 && errno != ENOENT) {
            error = "cannot replace " + in_dir(dir, file) + ": " + system_error(errno) +
                    writable_remedy(dir, errno);
            return false;
        }
    }
    if (!remove_state(dir, error)) return false;
    const std::string mark = in_dir(dir, bench_swap_file);
    if (::unlink(mark.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + mark + ": " + system_error(errno) + writable_remedy(dir, errno);
        return false;
    }
    return true;
}

// The first half: every new file whole beside the old one, then the mark.
// Stopped before the mark, the bench is the old one (the next swap
// replaces the leftovers); after it, the next swap or reset ends it.
bool begin_swap(const std::string& dir, const std::string* texts, std::string& error)
{
    for (size_t n = 0; n < std::size(swapped_files); ++n) {
        const std::string temporary = temporary_of(dir, swapped_files[n]);
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + temporary + ", left in the bench's way: " + system_error(errno);
            return false;
        }
        if (!write_file(temporary, texts[n].data(), texts[n].size(), error)) return false;
    }
    return replace_file(in_dir(dir, bench_swap_file), "", error);
}

bool is_half_swapped(const std::string& dir)
{
    struct stat st {};
    return ::lstat(in_dir(dir, bench_swap_file).c_str(), &st) == 0;
}

}  // namespace

bool swap_cartridge(const std::string& dir, const Config& cartridge, std::span<const uint8_t> rom_image,
                    std::string& error)
{
    if (!find_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    bool ok = !is_half_swapped(dir) || end_swap(dir, error);
    Config config;
    ok = ok && load_bench_config(dir, config, error);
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
        std::string texts[std::size(swapped_files)] = {
            std::string(config.rom_size, '\xFF'), std::string(config.sram_size, '\0'), format_config(config)};
        std::copy(rom_image.begin(), rom_image.end(), texts[0].begin());
        ok = begin_swap(dir, texts, error) && end_swap(dir, error);
    }
    ::close(lock);
    return ok;
}

bool reset_bench(const std::string& dir, std::string& error)
{
    if (!find_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    Config config;
    bool ok = (!is_half_swapped(dir) || end_swap(dir, error)) && load_bench_config(dir, config, error) &&
              remove_state(dir, error);
    ::close(lock);
    return ok;
}

bool end_stopped_swap(const std::string& dir, std::string& error)
{
    if (!find_bench_dir(dir, error)) return false;
    if (!is_half_swapped(dir)) return true;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    const bool ok = !is_half_swapped(dir) || end_swap(dir, error);
    ::close(lock);
    return ok;
}

}  // namespace sim
