#include "sim/bench.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace sim {

namespace {

std::string in_dir(const std::string& dir, const char* file)
{
    return dir + "/" + file;
}

std::string system_error(int code)
{
    return std::strerror(code);
}

enum class Read : uint8_t { ok, missing, failed };

Read read_text(const std::string& path, std::string& text, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Read::missing;
        error = "cannot read " + path + ": " + system_error(errno);
        return Read::failed;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + system_error(errno);
            ::close(fd);
            return Read::failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return Read::ok;
}

bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + system_error(errno);
        return false;
    }
    bool ok = write_all(fd, data, size);
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = "cannot write " + path + ": " + system_error(code);
        ::unlink(path.c_str());
    }
    return ok;
}

// Readers see the old file or the new one, never a part of either.
bool replace_file(const std::string& path, const std::string& text, std::string& error)
{
    std::string temporary = path + ".tmp";
    if (!write_file(temporary, text.data(), text.size(), error)) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + system_error(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The directory exists and holds a config.toml.
bool check_bench_dir(const std::string& dir, std::string& error)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT)
            error = "the bench " + dir + " does not exist: make one with `kfl14-sim new " + dir + "`";
        else
            error = "cannot reach the bench " + dir + ": " + system_error(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a bench but a file: a bench is a directory made with `kfl14-sim new DIR`";
        return false;
    }
    std::string config = in_dir(dir, bench_config_file);
    if (::access(config.c_str(), F_OK) != 0) {
        error = dir + " is not a bench (it has no " + bench_config_file +
                "): make one in a new or empty directory with `kfl14-sim new DIR`";
        return false;
    }
    return true;
}

// Takes the bench's lock without waiting. Returns the descriptor holding it, or -1.
int lock_bench(const std::string& dir, std::string& error)
{
    std::string path = in_dir(dir, bench_lock_file);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + path + ": " + system_error(errno);
        return -1;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            error = "the bench " + dir + " is in use by another run: wait for that run to end and try again";
        else
            error = "cannot lock the bench " + dir + ": " + system_error(code);
        return -1;
    }
    return fd;
}

bool load_config(const std::string& dir, Config& config, std::string& error)
{
    std::string path = in_dir(dir, bench_config_file);
    std::string text;
    switch (read_text(path, text, error)) {
    case Read::ok: break;
    case Read::missing:
        error = dir + " is not a bench (it has no " + bench_config_file +
                "): make one in a new or empty directory with `kfl14-sim new DIR`";
        return false;
    case Read::failed: return false;
    }
    Config parsed;
    if (!parse_config(text, path, parsed, error)) return false;
    if (!check_config(parsed, error)) {
        error = path + ": " + error;
        return false;
    }
    config = parsed;
    return true;
}

}  // namespace

Bench::Mapping::~Mapping()
{
    unmap();
}

bool Bench::Mapping::map(const std::string& path, uint32_t size, const char* key, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            error = path + " is missing: the bench is damaged, make a new one with `kfl14-sim new`";
        else
            error = "cannot open " + path + ": " + system_error(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + system_error(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
        error = path + " is " + std::to_string(st.st_size) + " bytes but " + key + " in " + bench_config_file +
                " is " + std::to_string(size) + ": restore the file or make a new bench with `kfl14-sim new`";
        ::close(fd);
        return false;
    }
    if (size > 0) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            error = "cannot map " + path + ": " + system_error(errno);
            ::close(fd);
            return false;
        }
        data_ = static_cast<uint8_t*>(p);
        size_ = size;
    }
    ::close(fd);
    return true;
}

void Bench::Mapping::unmap()
{
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

std::unique_ptr<Bench> Bench::open(const std::string& dir, std::string& error)
{
    if (!check_bench_dir(dir, error)) return nullptr;
    std::unique_ptr<Bench> bench(new Bench);
    bench->dir_ = dir;
    bench->lock_fd_ = lock_bench(dir, error);
    if (bench->lock_fd_ < 0) return nullptr;
    if (!load_config(dir, bench->config_, error)) return nullptr;
    if (!bench->rom_.map(in_dir(dir, bench_rom_file), bench->config_.rom_size, "rom_size", error)) return nullptr;
    if (!bench->sram_.map(in_dir(dir, bench_sram_file), bench->config_.sram_size, "sram_size", error))
        return nullptr;

    std::string state;
    std::string state_path = in_dir(dir, bench_state_file);
    Read read = read_text(state_path, state, error);
    if (read == Read::failed) return nullptr;
    auto machine = std::make_unique<Machine>(bench->config_, bench->rom(), bench->sram());
    if (read == Read::ok && !machine->load_state(state)) {
        error = state_path + " is unreadable: remove it to start from a card just powered on";
        return nullptr;
    }
    bench->machine_ = std::move(machine);
    return bench;
}

Bench::~Bench()
{
    close();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool Bench::close(std::string& error)
{
    if (!machine_) return true;
    std::string state = machine_->save_state();
    std::string misuse;
    for (const std::string& line : machine_->errors()) misuse += line + "\n";
    machine_.reset();
    rom_.unmap();
    sram_.unmap();

    bool ok = replace_file(in_dir(dir_, bench_state_file), state, error);
    std::string misuse_path = in_dir(dir_, bench_misuse_file);
    std::string misuse_error;
    if (!misuse.empty()) replace_file(misuse_path, misuse, misuse_error);
    else ::unlink(misuse_path.c_str());

    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    return ok;
}

void Bench::close()
{
    std::string error;
    close(error);
}

bool create_bench(const std::string& dir, const Config& config, std::span<const uint8_t> rom_image,
                  std::string& error)
{
    if (!check_config(config, error)) return false;
    if (config.flash != Flash::none && rom_image.size() > config.rom_size) {
        error = "the ROM image is " + std::to_string(rom_image.size()) + " bytes, more than the " +
                std::string(flash_name(config.flash)) + " chip holds (" + std::to_string(config.rom_size) +
                " bytes): give a smaller image";
        return false;
    }
    if (config.flash == Flash::none && rom_image.size() != config.rom_size) {
        error = "the mask ROM image is " + std::to_string(rom_image.size()) + " bytes but rom_size is " +
                std::to_string(config.rom_size) + ": give an image of rom_size bytes";
        return false;
    }

    namespace fs = std::filesystem;
    std::string target = dir;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.empty()) {
        error = "no bench directory given: name one, as in `kfl14-sim new DIR`";
        return false;
    }
    struct stat st {};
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
    std::string pattern = (parent / ("." + path.filename().string() + ".new-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        error = "cannot create a directory in " + parent.string() + ": " + system_error(errno);
        return false;
    }
    std::string building(name.data());

    std::vector<uint8_t> rom(config.rom_size, 0xFF);
    std::copy(rom_image.begin(), rom_image.end(), rom.begin());
    std::vector<uint8_t> sram(config.sram_size, 0x00);
    std::string state = Machine(config, rom, sram).save_state();
    std::string text = format_config(config);

    bool ok = write_file(in_dir(building, bench_config_file), text.data(), text.size(), error) &&
              write_file(in_dir(building, bench_rom_file), rom.data(), rom.size(), error) &&
              write_file(in_dir(building, bench_sram_file), sram.data(), sram.size(), error) &&
              write_file(in_dir(building, bench_state_file), state.data(), state.size(), error) &&
              write_file(in_dir(building, bench_lock_file), nullptr, 0, error);
    if (ok) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(building.c_str(), 0777 & ~mask);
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

bool read_bench_config(const std::string& dir, Config& config, std::string& error)
{
    return check_bench_dir(dir, error) && load_config(dir, config, error);
}

bool set_bench_value(const std::string& dir, const std::string& key, const std::string& value,
                     std::string& error, bool* powered_off)
{
    if (powered_off) *powered_off = false;
    for (const ConfigKey& k : config_keys()) {
        if (k.name == key && !k.settable) {
            error = key + " fixes the size of " + (key == "sram_size" ? bench_sram_file : bench_rom_file) +
                    " and cannot change on a bench: make a new bench with `kfl14-sim new`";
            return false;
        }
    }
    if (!check_bench_dir(dir, error)) return false;
    int lock = lock_bench(dir, error);
    if (lock < 0) return false;
    Config config;
    bool ok = load_config(dir, config, error) && set_config_value(config, key, value, error) &&
              check_config(config, error);
    std::string state_path = in_dir(dir, bench_state_file);
    std::string state;
    bool fits = true;
    if (ok) {
        Read read = read_text(state_path, state, error);
        ok = read != Read::failed;
        if (read == Read::ok) {
            std::vector<uint8_t> rom(config.rom_size);
            std::vector<uint8_t> sram(config.sram_size);
            fits = Machine(config, rom, sram).load_state(state);
        }
    }
    ok = ok && replace_file(in_dir(dir, bench_config_file), format_config(config), error);
    if (ok && !fits) {
        ::unlink(state_path.c_str());
        if (powered_off) *powered_off = true;
    }
    ::close(lock);
    return ok;
}

}  // namespace sim
