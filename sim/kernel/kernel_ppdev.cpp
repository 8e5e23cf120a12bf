#include "sim/kernel/kernel_ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "sim/hardware/clock.h"
#include "sim/hardware/error_log.h"

namespace sim {

namespace {

constexpr size_t chunk = 1024;  // PP_BUFFER_SIZE
constexpr std::string_view device_prefix = "/dev/parport";

// The address and device ID flags are masked off first, so EPP with the address flag (0x2040)
// counts as EPP, while the EPPSL and EPPSWE variants do not.
bool is_epp(int mode) { return (mode & ~(IEEE1284_DEVICEID | IEEE1284_ADDR)) == IEEE1284_MODE_EPP; }

}  // namespace

KernelPpdev::KernelPpdev(Machine& machine) : machine_(machine)
{
    const Config& config = machine.config();
    for (size_t n = 0; n < machine.printer_ports(); ++n) {
        PrinterPort& p = machine.printer_port(static_cast<unsigned>(n));
        if (p.base() != 0) ports_.emplace_back(p, counters_, config);
    }
    const auto now = std::chrono::steady_clock::now();
    for (Port& p : ports_) {
        p.lp = p.driver.port().holder();
        p.registered = p.lp != Holder::none ? 1 : 0;
        p.lp_done = now + std::chrono::seconds(p.driver.port().lp_busy_seconds());
        p.mode = IEEE1284_MODE_COMPAT;
    }
    sleeper_done_ = now + std::chrono::seconds(config.ppdev_claim_sleeper);
    machine_.clock().add(&counters_);
    if (config.kernel_load_probes)
        for (Port& p : ports_) p.driver.load_probes();
}

bool KernelPpdev::lp_holds(const Port& p) const
{
    return p.lp == Holder::lp || (p.lp == Holder::lp_busy && std::chrono::steady_clock::now() < p.lp_done);
}

std::string KernelPpdev::pending_claim() const
{
    if (std::chrono::steady_clock::now() >= sleeper_done_) return "";
    return "ppdev-user (process 4321)";
}

// ppdev's lock (pp_do_mutex) is taken without a way for a signal to end
// the wait: a call made while another program sleeps in PPCLAIM waits
// until that one's claim is granted. A minute is logged where the run would
// hang.
void KernelPpdev::wait_for_lock()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < sleeper_done_) {
        if (std::chrono::steady_clock::now() >= limit) {
            machine_.error_log().add(
                "a ppdev call waited a minute for ppdev's lock, which a program sleeping in PPCLAIM holds: "
                "the call would wait until that program gets its port");
            return;
        }
        const auto left = std::min(sleeper_done_ - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration(std::chrono::milliseconds(10)));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        struct timespec wait {
            0, static_cast<long>(ns)
        };
        nanosleep(&wait, nullptr);
    }
}

// The clock was given a pointer to counters_, so it must be taken back before the member goes
// away; the machine has to outlive this object.
KernelPpdev::~KernelPpdev() { machine_.clock().remove(&counters_); }

int KernelPpdev::open(const char* path, int flags)
{
    ++counters_.syscalls;
    std::string_view name(path);
    if (!name.starts_with(device_prefix)) return -ENOENT;
    name.remove_prefix(device_prefix.size());
    unsigned number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole rest of the name must be a number: "/dev/parport" and "/dev/parport0x" both fail.
    // Opening leaves the port alone, and several descriptors may share one.
    if (name.empty() || ec != std::errc{} || end != name.data() + name.size() || number >= ports_.size())
        return -ENOENT;
    const int fd = next_fd_++;
    Device d{.port = number, .nonblocking = (flags & O_NONBLOCK) != 0, .mode = IEEE1284_MODE_COMPAT};
    devices_.emplace(fd, d);
    return fd;
}

KernelPpdev::Device* KernelPpdev::device(int fd)
{
    auto it = devices_.find(fd);
    return it == devices_.end() ? nullptr : &it->second;
}

int KernelPpdev::claim(int fd, Device& d)
{
    Port& p = ports_[d.port];
    if (d.claimed) return -EINVAL;
    if (!d.registered) {
        // Registration: refused while another device holds the port
        // exclusively, or, for an exclusive one, while any is registered.
        if (p.exclusive || (d.exclusive && p.registered > 0)) return -ENXIO;
        ++p.registered;
        p.exclusive = d.exclusive;
        d.registered = true;
        d.state = p.driver.init_state();
    }
    if (p.lp == Holder::lp) return sleep_until_signal(d.port, "lp");
    if (lp_holds(p)) {
        const int rc = sleep_until_lp_done(p, d.port);
        if (rc != 0) return rc;
    }
    // No other open device of this model can let go while the program
    // sleeps here: only a signal ends the wait.
    if (p.claimed_by >= 0) return sleep_until_signal(d.port, "another open device");
    p.claimed_by = fd;
    p.driver.restore_state(d.state);
    // pp_enable_irq after the claim: one more control write.
    p.driver.enable_irq();
    d.claimed = true;
    d.saved_mode = p.mode;
    p.mode = d.mode;
    return 0;
}

// parport_claim_or_block: an interruptible sleep that only a signal ends.
// One sleep, so that a caught signal at any time during it ends it (a
// signal handled between two shorter sleeps would not); a minute without
// one is logged where the run would hang.
int KernelPpdev::sleep_until_signal(unsigned port, const char* holder)
{
    struct timespec minute {
        60, 0
    };
    if (nanosleep(&minute, nullptr) != 0 && errno == EINTR) return -EINTR;
    machine_.error_log().add(
        "PPCLAIM of /dev/parport%u slept a minute while %s holds the port: the call "
        "would sleep until a signal",
        port, holder);
    return -EINTR;
}

// lp lets the port go at the end of its current write (lp_write releases
// it, and parport_release hands it to the sleeper).
int KernelPpdev::sleep_until_lp_done(Port& p, unsigned port)
{
    (void)port;
    const auto left = p.lp_done - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    struct timespec wait {
        static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)
    };
    counters_.slept_ns += static_cast<uint64_t>(ns);
    if (nanosleep(&wait, nullptr) != 0 && errno == EINTR) return -EINTR;
    return 0;
}

std::string KernelPpdev::holder_of(const char* path) const
{
    std::string_view name(path);
    if (!name.starts_with(device_prefix)) return "none";
    name.remove_prefix(device_prefix.size());
    unsigned number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (ec != std::errc{} || number >= ports_.size()) return "none";
    const Port& p = ports_[number];
    if (lp_holds(p)) return "lp";
    if (p.claimed_by >= 0) return "ppdev" + std::to_string(number);
    return "none";
}

void KernelPpdev::release(Device& d)
{
    Port& p = ports_[d.port];
    // The mode must be copied out before saved_mode overwrites it. Registration stays, so the next
    // claim skips that step.
    d.mode = p.mode;
    p.mode = d.saved_mode;
    d.state = p.driver.save_state();
    d.claimed = false;
    p.claimed_by = -1;
}

// parport_negotiate to compatibility mode: nothing to do from it, or from
// it with the address bit; any other mode is terminated first.
void KernelPpdev::negotiate_compat(Port& p)
{
    if ((p.mode & ~IEEE1284_ADDR) != IEEE1284_MODE_COMPAT) p.driver.terminate(p.mode);
    p.mode = IEEE1284_MODE_COMPAT;
}

int KernelPpdev::ioctl(int fd, unsigned long request, void* arg)
{
    ++counters_.syscalls;
    Device* d = device(fd);
    if (d == nullptr) return -EBADF;
    wait_for_lock();
    Port& p = ports_[d->port];
    auto byte = [arg]() -> unsigned char& { return *static_cast<unsigned char*>(arg); };
    auto word = [arg]() -> int& { return *static_cast<int*>(arg); };

    switch (request) {
    case PPCLAIM: return claim(fd, *d);
    case PPEXCL:
        if (d->registered) return d->exclusive ? 0 : -EINVAL;
        d->exclusive = true;
        return 0;
    case PPSETMODE:
        d->mode = word();
        if (d->claimed) p.mode = d->mode;
        return 0;
    case PPGETMODE: word() = d->claimed ? p.mode : d->mode; return 0;
    case PPGETMODES: *static_cast<unsigned*>(arg) = p.driver.modes(); return 0;
    case PPSETFLAGS: d->flags = word() & PP_FLAGMASK; return 0;
    case PPGETFLAGS: word() = d->flags; return 0;
    default: break;
    }

    if (!d->claimed) return -EINVAL;
    switch (request) {
    case PPRSTATUS: byte() = p.driver.read_status(); return 0;
    case PPRDATA: byte() = p.driver.read_data(); return 0;
    case PPRCONTROL: byte() = p.driver.read_control(); return 0;
    case PPWDATA: p.driver.write_data(byte()); return 0;
    case PPWCONTROL: p.driver.write_control(byte()); return 0;
    case PPFCONTROL: {
        const auto* frob = static_cast<const ppdev_frob_struct*>(arg);
        p.driver.user_frob_control(frob->mask, frob->val);
        return 0;
    }
    case PPDATADIR:
        if (word() != 0)
            p.driver.data_reverse();
        else
            p.driver.data_forward();
        return 0;
    case PPRELEASE: release(*d); return 0;
    default: return -EINVAL;
    }
}

long KernelPpdev::read(int fd, void* buffer, size_t size)
{
    ++counters_.syscalls;
    Device* d = device(fd);
    if (d == nullptr) return -EBADF;
    if (!d->claimed) return -EINVAL;
    if (size == 0) return 0;
    Port& p = ports_[d->port];
    if (!is_epp(p.mode)) {
        machine_.error_log().add("read() of /dev/parport%u in IEEE 1284 mode 0x%x: only EPP is modelled",
                                 d->port, static_cast<unsigned>(p.mode));
        return -EIO;
    }
    const size_t need = std::min(size, chunk);
    const bool address = (p.mode & IEEE1284_ADDR) != 0;
    const bool fast = (d->flags & PP_FASTREAD) != 0;
    // The transfer goes to the kernel's buffer, which is copied out only
    // when bytes were moved: a block that failed (-EIO) leaves the
    // caller's buffer as it was.
    uint8_t kernel_buffer[chunk];
    long got = p.driver.epp_read(kernel_buffer, need, address, fast);
    // A blocking read tries again until something arrives; a card that
    // never answers would keep it there until a signal.
    for (unsigned retry = 0; got == 0 && !d->nonblocking && retry < 1000; ++retry)
        got = p.driver.epp_read(kernel_buffer, need, address, fast);
    if (got == 0) got = d->nonblocking ? -EAGAIN : -EINTR;
    if (got > 0) std::copy_n(kernel_buffer, got, static_cast<uint8_t*>(buffer));
    p.driver.enable_irq();
    return got;
}

long KernelPpdev::write(int fd, const void* buffer, size_t size)
{
    ++counters_.syscalls;
    Device* d = device(fd);
    if (d == nullptr) return -EBADF;
    if (!d->claimed) return -EINVAL;
    Port& p = ports_[d->port];
    if (!is_epp(p.mode)) {
        machine_.error_log().add("write() of /dev/parport%u in IEEE 1284 mode 0x%x: only EPP is modelled",
                                 d->port, static_cast<unsigned>(p.mode));
        return -EIO;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const bool address = (p.mode & IEEE1284_ADDR) != 0;
    const bool fast = (d->flags & PP_FASTWRITE) != 0;
    long written = 0;
    while (static_cast<size_t>(written) < size) {
        // 2500 bytes go as 1024, 1024 and 452. After a short chunk the loop goes on from the first
        // byte not written.
        const size_t n = std::min(size - static_cast<size_t>(written), chunk);
        long wrote = p.driver.epp_write(bytes + written, n, address, fast);
        if (wrote <= 0) {
            // An error is reported only if nothing was written before it; otherwise the caller
            // gets the count so far.
            if (written == 0) written = wrote;
            break;
        }
        written += wrote;
        if (d->nonblocking) break;
    }
    p.driver.enable_irq();
    return written;
}

int KernelPpdev::close(int fd)
{
    ++counters_.syscalls;
    Device* d = device(fd);
    if (d == nullptr) return -EBADF;
    Port& p = ports_[d->port];
    bool terminate = false;
    if (!d->claimed && d->registered && d->mode != IEEE1284_MODE_COMPAT) {
        // Released, but not in compatibility mode: claimed again to end it.
        if (claim(fd, *d) == 0) terminate = true;
    } else if (d->claimed && p.mode != IEEE1284_MODE_COMPAT) {
        terminate = true;
    }
    // Termination needs the port claimed and p.mode still set to the mode to end, so it comes
    // before release(). If the claim above failed, it is skipped and close() still succeeds.
    if (terminate) negotiate_compat(p);
    if (d->claimed) release(*d);
    if (d->registered) {
        --p.registered;
        if (d->exclusive) p.exclusive = false;
    }
    // d points into the map, so the entry goes last.
    devices_.erase(fd);
    return 0;
}

}  // namespace sim
