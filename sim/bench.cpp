/*
 * Opens a bench directory as a running machine and puts it away again. open takes the lock, reads
 * the configuration, maps the two storage files and restores the saved state; close writes the
 * state back, records misuse and gives up the lock. The destructor runs close too, so dropping the
 * pointer also saves.
 */
#include "sim/bench.h"

#include <unistd.h>

#include "sim/posix_files.h"

namespace sim {

std::unique_ptr<Bench> Bench::open(const std::string& dir, std::string& error)
{
    if (!check_bench_dir(dir, error)) return nullptr;
    std::unique_ptr<Bench> bench(new Bench);
    bench->dir_ = dir;
    bench->lock_fd_ = lock_bench(dir, error);
    if (bench->lock_fd_ < 0) return nullptr;
    if (!load_bench_config(dir, bench->config_, error)) return nullptr;
    if (!bench->rom_.map(in_dir(dir, bench_rom_file), bench->config_.rom_size, "rom_size", error)) return nullptr;
    if (!bench->sram_.map(in_dir(dir, bench_sram_file), bench->config_.sram_size, "sram_size", error))
        return nullptr;

    std::string state;
    std::string state_path = in_dir(dir, bench_state_file);
    FileRead read = read_text(state_path, state, error);
    if (read == FileRead::failed) return nullptr;
    auto machine = std::make_unique<Machine>(bench->config_, bench->rom(), bench->sram());
    if (read == FileRead::ok && !machine->load_state(state)) {
        error = state_path + " is unreadable: remove it to start from a card just powered on";
        return nullptr;
    }
    // Handed over only once the state has loaded: on an earlier return the destructor's close
    // finds no machine, writes nothing, and just the lock is released.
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
    // The machine works on the mapped bytes, so it goes before they are unmapped.
    machine_.reset();
    rom_.unmap();
    sram_.unmap();

    bool ok = replace_file(in_dir(dir_, bench_state_file), state, error);
    std::string misuse_path = in_dir(dir_, bench_misuse_file);
    std::string misuse_error;
    if (!misuse.empty()) replace_file(misuse_path, misuse, misuse_error);
    else ::unlink(misuse_path.c_str());

    if (lock_fd_ >= 0) ::close(lock_fd_);
    // Keeps the destructor from closing the descriptor a second time.
    lock_fd_ = -1;
    return ok;
}

void Bench::close()
{
    std::string error;
    close(error);
}

bool read_bench_config(const std::string& dir, Config& config, std::string& error)
{
    return check_bench_dir(dir, error) && load_bench_config(dir, config, error);
}

}  // namespace sim
