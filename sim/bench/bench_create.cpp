/*
 * Builds a new bench so that it appears under the wanted name in one step. The settings, the ROM
 * image and the target are checked before anything is written. A Machine is then built on the
 * initial ROM and SRAM to obtain the saved state that goes with them, the files are written to a
 * temporary directory beside the target, and a rename puts it in place. If a write or the rename
 * fails, the temporary directory is removed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/bench/bench_config.h"
#include "sim/bench/config_check.h"
#include "sim/bench/posix_files.h"
#include "sim/hardware/flash_kind.h"

namespace sim {

bool create_bench(const std::string& dir, const Config& config, std::span<const uint8_t> rom_image,
                  std::string& error, std::span<const uint8_t> sram_image, const RtcTime* clock,
                  CartridgeBus* other)
{
    if (!check_config(config, error)) return false;
    if (!check_rom_image(config, rom_image, error)) return false;

    namespace fs = std::filesystem;
    // Left with its slash, "a/b/" would have "a/b" as its parent path, and the temporary directory
    // would be made inside the target.
    std::string target = dir;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.empty()) {
        error = "no bench directory given: name one, as in `kfl14-sim new DIR`";
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused here even when it leads to an
    // empty directory.
    if (::lstat(target.c_str(), &st) == 0) {
        std::error_code ec;
        if (!S_ISDIR(st.st_mode)) {
            error = dir + " exists and is not a directory: choose a new directory name";
            return false;
        }
        if (!fs::is_empty(target, ec) || ec) {
            error = dir + " exists and is not empty: choose a new or empty directory";
            return false;
        }
    } else if (errno != ENOENT) {
        error = "cannot reach " + dir + ": " + system_error(errno);
        return false;
    }

    fs::path path(target);
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the folder " + parent.string() + " for " + dir + " does not exist: create it first";
        return false;
    }
    // A name of its own, short whatever the length of dir's: dir's name may
    // take all the 255 bytes a name can have.
    std::string pattern = (parent / ".kfl14-sim-new-XXXXXX").string();
    // mkdtemp writes the chosen name into its argument, which must be writable and end in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        error = "cannot create a directory in " + parent.string() + ": " + system_error(errno);
        return false;
    }
    std::string building(name.data());

    std::vector<uint8_t> rom(config.rom_size, 0xFF);
    // This copy has no bound of its own: rom_image must not be longer than rom_size.
    std::copy(rom_image.begin(), rom_image.end(), rom.begin());
    std::vector<uint8_t> sram(config.sram_size, 0x00);
    std::copy_n(sram_image.begin(), std::min<size_t>(sram_image.size(), sram.size()), sram.begin());
    Machine machine(config, rom, sram, other);
    if (config.mapper == Mapper::mbc3 && !other) machine.set_clock(clock != nullptr ? *clock : RtcTime{});
    std::string state = machine.save_state();
    // Comes after save_state because assign may move the storage handed to the machine, which is
    // not called again.
    if (other) sram.assign(sram_image.begin(), sram_image.end());
    std::string text = format_config(config);

    bool ok = write_file(in_dir(building, bench_config_file), text.data(), text.size(), error) &&
              write_file(in_dir(building, bench_rom_file), rom.data(), rom.size(), error) &&
              write_file(in_dir(building, bench_sram_file), sram.data(), sram.size(), error) &&
              write_file(in_dir(building, bench_state_file), state.data(), state.size(), error);
    if (ok) {
        // mkdtemp gives the owner alone access (0700). umask can only be read by setting it, so it
        // is put back at once; a mask of 022 gives 0755.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(building.c_str(), 0777 & ~mask);
        // rename replaces an empty directory but fails on one filled since the check above.
        if (::rename(building.c_str(), target.c_str()) != 0) {
            int code = errno;
            if (code == ENOTEMPTY || code == EEXIST)
                error = dir + " exists and is not empty: choose a new or empty directory";
            else
                error = "cannot create " + dir + ": " + system_error(code);
            ok = false;
        }
    }
    if (!ok) {
        std::error_code ec;
        fs::remove_all(building, ec);
    }
    return ok;
}

}  // namespace sim
