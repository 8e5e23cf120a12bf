/*
 * Spawns the cartridge's process with one end of a socket pair and turns bus cycles and state
 * transfers into requests on the other end. Writes gather in a buffer that goes out ahead of the
 * next request needing an answer, or once it is full, so the process sees the cycles in their
 * order. The first failure on the link is final: the object stays lost and answers with fixed
 * values until finish or the destructor closes the socket and reaps the process.
 */
#include "sim/bench/cartridge_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "sim/bench/cartridge_link.h"
#include "sim/bench/posix_files.h"

extern char** environ;

namespace sim {

namespace {

// kfl14-sim beside the running program, as a build and an installation put
// them; empty when there is none, and PATH decides.
std::string sim_beside_program()
{
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string self(path, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/kfl14" gives "/usr/bin/kfl14-sim": the slash is kept, the name replaced.
    std::string beside = self.substr(0, slash + 1) + "kfl14-sim";
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

// A bus cycle is 3 or 4 bytes: this many writes go in one send.
constexpr size_t pending_limit = 4096;

}  // namespace

std::unique_ptr<CartridgeProcess> CartridgeProcess::start(const std::string& dir, std::string& error)
{
    const std::string fix = ": mGBA's cartridge of the bench " + dir +
                            " runs in kfl14-sim serve-cartridge; install kfl14-sim built with libmgba beside "
                            "kfl14 or on PATH";
    int pair[2];
    // Both ends close on exec; the dup2 below gives the child its end again as cartridge_link_fd,
    // without that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = "cannot make a socket for mGBA's cartridge (" + system_error(errno) + ")" + fix;
        return nullptr;
    }
    // From here the early returns clean up through the destructor, which closes fd_ and, once
    // there is a pid, waits for the process.
    std::unique_ptr<CartridgeProcess> cart(new CartridgeProcess);
    cart->fd_ = pair[0];
    // A write leaves at most 4095 bytes queued, so a further 4-byte cycle makes 4099 at most and
    // the buffer need not grow.
    cart->pending_.reserve(pending_limit + 8);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], cartridge_link_fd);
    // The run's signals are the run's: a stop at the terminal reaches the
    // run, which ends the cartridge when it has finished with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    // Ignored signals and the signal mask would otherwise pass through exec to the child.
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::string beside = sim_beside_program();
    std::string program = beside.empty() ? "kfl14-sim" : beside;
    std::string command = cartridge_server_command;
    std::string bench = dir;
    char* argv[] = {program.data(), command.data(), bench.data(), nullptr};
    // The spawn calls return the error number instead of setting errno, hence
    // system_error(spawned) below.
    const int spawned =
        beside.empty() ? ::posix_spawnp(&cart->pid_, program.c_str(), &actions, &attributes, argv, environ)
                       : ::posix_spawn(&cart->pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (spawned != 0) {
        // A failed spawn leaves the pid unspecified; -1 keeps the destructor from waiting for it.
        cart->pid_ = -1;
        error = "cannot start " + program + " (" + system_error(spawned) + ")" + fix;
        return nullptr;
    }

    uint8_t status = 0;
    uint32_t size = 0;
    std::string reason;
    // This ends with false when the child dies early only because the run has closed its own copy
    // of the child's end.
    if (!link_read(cart->fd_, &status, 1)) {
        error = program + " " + cartridge_server_command + " ended without starting the cartridge" + fix;
        return nullptr;
    }
    if (status != 1) {
        link_read_reason(cart->fd_, reason);
        error = "mGBA's cartridge of the bench " + dir + " did not start: " + reason;
        return nullptr;
    }
    if (!link_read_u32(cart->fd_, size)) {
        error = program + " " + cartridge_server_command + " ended without starting the cartridge" + fix;
        return nullptr;
    }
    cart->state_size_ = size;
    return cart;
}

// After finish both members are -1 and nothing is left to do. Otherwise the socket must close
// before the wait: a process still waiting for requests would not end, and waitpid would block.
CartridgeProcess::~CartridgeProcess()
{
    std::string error;
    if (pid_ > 0) {
        // Gone without finishing: the closed socket tells the process to
        // keep the save and end.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }
    if (fd_ >= 0) ::close(fd_);
}

void CartridgeProcess::lost()
{
    lost_ = true;
    pending_.clear();
}

// Sends the queued cycles and empties the queue; callers append their request first, so it travels
// behind the earlier writes. With nothing queued it succeeds without touching the socket.
bool CartridgeProcess::flush()
{
    if (lost_) return false;
    if (!pending_.empty() && !link_write(fd_, pending_.data(), pending_.size())) {
        lost();
        return false;
    }
    pending_.clear();
    return true;
}

// A write of 5 to 0x2000 followed by a read of 0x4000 goes out as 'W' 00 20 05 'R' 00 40, and the
// one byte that comes back belongs to the read. A lost link reads as 0xFF.
uint8_t CartridgeProcess::read(uint16_t address)
{
    if (lost_) return 0xFF;
    const uint8_t request[] = {'R', static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    pending_.insert(pending_.end(), std::begin(request), std::end(request));
    uint8_t value = 0xFF;
    if (!flush() || !link_read(fd_, &value, 1)) {
        lost();
        return 0xFF;
    }
    return value;
}

void CartridgeProcess::write(uint16_t address, uint8_t value)
{
    if (lost_) return;
    const uint8_t request[] = {'W', static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), value};
    pending_.insert(pending_.end(), std::begin(request), std::end(request));
    // With writes alone, the 1024th 4-byte request reaches the limit and sends them all.
    if (pending_.size() >= pending_limit) flush();
}

std::vector<uint8_t> CartridgeProcess::save_state()
{
    std::vector<uint8_t> state(state_size_, 0);
    pending_.push_back('G');
    uint32_t size = 0;
    // A size other than the one announced at the start counts as a lost link: its bytes would stay
    // unread and be taken for later answers. The caller then gets zeros of the usual length.
    if (!flush() || !link_read_u32(fd_, size) || size != state_size_ || !link_read(fd_, state.data(), size)) {
        lost();
        state.assign(state_size_, 0);
    }
    return state;
}

bool CartridgeProcess::load_state(std::span<const uint8_t> state)
{
    pending_.push_back('L');
    // The size and the bytes bypass the queue, which is right only because flush has just sent
    // everything before them, the 'L' included.
    if (!flush() || !link_write_u32(fd_, static_cast<uint32_t>(state.size())) ||
        !link_write(fd_, state.data(), state.size())) {
        lost();
        return false;
    }
    uint8_t took = 0;
    if (!link_read(fd_, &took, 1)) {
        lost();
        return false;
    }
    // A refusal is not a loss: the answer was read whole, so the link stays usable.
    return took == 1;
}

bool CartridgeProcess::finish(std::string& error)
{
    // A second call returns true and leaves error alone, whatever the first one reported.
    if (pid_ <= 0) return true;
    bool ok = !lost_;
    // Stands as the reason unless the process sends its own.
    std::string reason = "the process ended during the run";
    if (ok) {
        pending_.push_back('Q');
        uint8_t status = 0;
        uint32_t none = 0;
        ok = flush() && link_read(fd_, &status, 1);
        if (ok && status != 1) {
            link_read_reason(fd_, reason);
            ok = false;
        } else if (ok) {
            // The u32 after a good status carries nothing needed here; reading it confirms that
            // the answer came whole.
            ok = link_read_u32(fd_, none);
        }
    }
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    // Reached on a lost link too, so the process is reaped whatever happened.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (!ok) error = "mGBA's cartridge did not keep this run's save (" + reason + ")";
    return ok;
}

}  // namespace sim
