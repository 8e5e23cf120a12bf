/*
 * Opens a bench directory as a simulated machine and saves the card when the run ends. Opening
 * takes the lock, maps the memory files, starts a separate cartridge process where the
 * configuration asks for one, and builds a Machine on top; closing takes this apart and writes the
 * state and the misuse log before letting the lock go. A run that needs only the ports can do
 * without the lock and gets a machine on private memory that is not saved. The remaining checks
 * tell whether a file or a path belongs to the bench.
 */
#include "sim/bench/bench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sim/bench/posix_files.h"

namespace sim {

std::unique_ptr<Bench> Bench::open(const std::string& dir, std::string& error, Use use)
{
    if (!check_bench_dir(dir, error)) return nullptr;
    // From here an early return destroys the Bench, which gives the lock back. machine_ is set
    // last, so close finds none and writes nothing for an open that failed.
    std::unique_ptr<Bench> bench(new Bench);
    bench->dir_ = dir;
    bool busy = false;
    bench->lock_fd_ = lock_bench(dir, error, &busy);
    // A run that needs no card (a file check) writes nothing to a bench, so
    // a read-only one serves it as a busy one does.
    if (bench->lock_fd_ >= 0 && use == Use::ports_only && !check_bench_writable(dir, error)) {
        ::close(bench->lock_fd_);
        // Marks the lock as given back, which leads into the branch below and keeps the destructor
        // from closing the same descriptor twice.
        bench->lock_fd_ = -1;
        busy = true;
    }
    if (bench->lock_fd_ < 0) {
        // Only a ports_only run goes on, and only when the bench is busy or cannot be written;
        // another lock failure keeps its error text and ends the open.
        if (!busy || use != Use::ports_only) return nullptr;
        // The printer ports as configured, and no card on any of them.
        if (!load_bench_config(dir, bench->config_, error)) return nullptr;
        // Tells close to drop the machine without saving anything to the bench.
        bench->card_ = false;
        Config ports = bench->config_;
        // Changed in a copy, so config_ still says what the bench is configured with.
        ports.card_port = 0;
        bench->own_rom_.assign(ports.rom_size, 0xFF);
        bench->own_sram_.assign(ports.sram_size, 0x00);
        bench->machine_ = std::make_unique<Machine>(ports, bench->own_rom_, bench->own_sram_);
        // error still holds why the lock or the write check failed, which is no failure for this
        // run.
        error.clear();
        return bench;
    }
    if (!check_bench_writable(dir, error)) return nullptr;
    if (!load_bench_config(dir, bench->config_, error)) return nullptr;
    if (!bench->rom_.map(in_dir(dir, bench_rom_file), bench->config_.rom_size, "rom_size", error))
        return nullptr;
    std::span<uint8_t> sram;
    if (bench->config_.cartridge == CartridgeModel::bench) {
        if (!bench->sram_.map(in_dir(dir, bench_sram_file), bench->config_.sram_size, "sram_size", error))
            return nullptr;
        sram = bench->sram();
    } else {
        // sram.bin is the other model's save file, which its process keeps.
        bench->own_sram_.assign(bench->config_.sram_size, 0x00);
        sram = bench->own_sram_;
    }

    std::string state;
    // Read before the other process is started, so a failed read leaves nothing running. Only an
    // ok result is loaded below; otherwise the Machine stays as built.
    FileRead read = read_bench_text(dir, bench_state_file, state, error);
    if (read == FileRead::failed) return nullptr;
    if (bench->config_.cartridge != CartridgeModel::bench) {
        bench->other_ = CartridgeProcess::start(dir, error);
        if (!bench->other_) return nullptr;
    }
    // The Machine works on memory and a process that the Bench owns, so both must outlive it.
    auto machine = std::make_unique<Machine>(bench->config_, bench->rom(), sram, bench->other_.get());
    if (read == FileRead::ok && !machine->load_state(state)) {
        error =
            in_dir(dir, bench_state_file) + " is unreadable: remove it to start from a card just powered on";
        return nullptr;
    }
    bench->machine_ = std::move(machine);
    return bench;
}

Bench::~Bench()
{
    close();
    // close returns early when there is no machine, as after a failed open, and the lock may still
    // be held then.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Device and inode identify the file itself, so another path or a hard link to it is recognised
// too; name gets the bench's own path for it.
bool Bench::holds(dev_t device, ino_t inode, std::string& name) const
{
    if (names(dir_, device, inode, name)) return true;
    // The files as mapped, whatever their names hold now.
    for (const auto& [file, mapping] :
         {std::pair{bench_rom_file, &rom_}, std::pair{bench_sram_file, &sram_}}) {
        if (mapping->is(device, inode)) {
            name = in_dir(dir_, file);
            return true;
        }
    }
    return false;
}

bool Bench::names(const std::string& dir, dev_t device, ino_t inode, std::string& name)
{
    for (const char* file :
         {bench_config_file, bench_rom_file, bench_sram_file, bench_state_file, bench_misuse_file}) {
        const std::string path = in_dir(dir, file);
        struct stat st {};
        // lstat does not follow links: a bench name that is a symbolic link matches as the link,
        // not as its target. A name that does not exist is skipped.
        if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
            name = path;
            return true;
        }
    }
    return false;
}

bool Bench::uses_name(const std::string& path, std::string& name) const
{
    // Works on the text of the path, as the file need not exist yet. back.gb gives the folder "."
    // and /back.gb gives "/", where substr would give an empty name.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat here {};
    struct stat bench {};
    if (::stat(folder.c_str(), &here) != 0 || ::stat(dir_.c_str(), &bench) != 0) return false;
    // The folders are compared by device and inode, so two spellings of the same directory match.
    if (here.st_dev != bench.st_dev || here.st_ino != bench.st_ino) return false;
    for (const char* file : {bench_config_file, bench_rom_file, bench_sram_file, bench_state_file,
                             bench_misuse_file, bench_swap_file}) {
        // The list has bench_swap_file besides the files that names checks, and the .tmp form of
        // each name counts as well.
        if (base == file || base == std::string(file) + ".tmp") {
            name = in_dir(dir_, base.c_str());
            return true;
        }
    }
    return false;
}

bool Bench::close(std::string& error)
{
    // A second call finds no machine and reports success, so the destructor can call close after
    // the caller did.
    if (!machine_) return true;
    if (!card_) {
        machine_.reset();
        return true;
    }
    // State and misuse are taken while the machine lives; it must then go before the mappings and
    // the process it refers to.
    std::string state = machine_->save_state();
    std::string misuse;
    for (const std::string& line : machine_->errors()) misuse += line + "\n";
    machine_.reset();
    rom_.unmap();
    sram_.unmap();

    const std::string fix = ": check that the bench " + dir_ + " is writable and its disk has room";
    std::string reason;
    bool ok = true;
    // The state file is replaced only if the other process finished. error keeps the first
    // failure, since the later steps set it only while ok holds.
    if (other_ && !other_->finish(reason)) {
        error = reason + fix;
        ok = false;
    }
    other_.reset();
    if (ok && !replace_file(in_dir(dir_, bench_state_file), state, reason)) {
        error = "the card's state was not saved (" + reason +
                "): the next run finds the card as an earlier run left it" + fix;
        ok = false;
    }
    std::string misuse_path = in_dir(dir_, bench_misuse_file);
    // The log describes this run alone: misuse replaces it, and a run without any removes it,
    // where ENOENT means there was none.
    if (!misuse.empty()) {
        // replace_file comes before the test of ok, so the log is written even after an earlier
        // failure.
        if (!replace_file(misuse_path, misuse, reason) && ok) {
            error = "the hardware misuse of this run was not logged (" + reason + ")" + fix;
            ok = false;
        }
    } else if (::unlink(misuse_path.c_str()) != 0 && errno != ENOENT && ok) {
        error = "the misuse an earlier run committed is still logged in " + misuse_path + " (" +
                system_error(errno) + ")" + fix;
        ok = false;
    }

    // Released after the state and the log are dealt with, so a run waiting for the lock does not
    // find them half done.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    return ok;
}

// Drops the error text; a caller that must know whether the card was saved calls the other form
// first.
void Bench::close()
{
    std::string error;
    close(error);
}

bool read_bench_config(const std::string& dir, Config& config, std::string& error)
{
    // Takes no lock itself. The && stops at a bad directory, so error keeps the reason of the
    // first check that failed.
    return check_bench_dir(dir, error) && load_bench_config(dir, config, error);
}

}  // namespace sim
