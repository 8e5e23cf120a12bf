#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/hw_backend.h"
#include "platform/paced_backend.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/sim_backend.h"
#include "platform/tracing_backend.h"

namespace {

// Used when no backend is installed: a machine whose printer-port table is empty.
class NoPorts final : public Backend {
public:
    uint8_t in(uint16_t) override { return 0xFF; }
    void out(uint16_t, uint8_t) override {}
    uint16_t port_word(unsigned) override { return 0; }
};

NoPorts no_ports;
Backend* active = &no_ports;
std::unique_ptr<Backend> owned;
bool kept_all = true;
// The bench the backend runs on; empty on real ports.
std::string bench_dir;

std::unique_ptr<Backend> open_backend(const Settings& settings, bool card_needed, std::string& error)
{
    if (!settings.sim.empty())
        return open_sim_backend(settings.sim, settings.io, settings.sim_counters, error, card_needed);
    HwSettings hw;
    hw.io = settings.io;
    hw.ports = settings.ports;
    return open_hw_backend(hw, kernel_ppdev_sys(), processor_port_io(), error);
}

// The files a run writes besides its backups: none may be one the backend
// keeps. A trace into rom.bin would grow it past its size, standard output
// appended to it (>>) likewise, and the counters would empty it.
bool check_outputs(Backend& backend, const Settings& settings, int trace_fd, std::string& error)
{
    struct Output {
        const char* what;
        int fd;
        const std::string* path;
    };
    const Output outputs[] = {{"the trace file named by KFL14_TRACE", trace_fd, &settings.trace},
                              {"standard output", STDOUT_FILENO, nullptr},
                              {"standard error", STDERR_FILENO, nullptr},
                              {"the counters file named by KFL14_SIM_COUNTERS", -1, &settings.sim_counters}};
    for (const Output& output : outputs) {
        struct stat st;
        bool found = false;
        if (output.fd >= 0)
            found = ::fstat(output.fd, &st) == 0;
        else if (output.path && !output.path->empty())
            found = ::stat(output.path->c_str(), &st) == 0;
        std::string held;
        if (found && backend.holds_file(st.st_dev, st.st_ino, held)) {
            error = std::string(output.what) + " is " + held +
                    ", a file of the bench: writing it would destroy the bench; name a file outside it";
            // The message itself would land in the bench: it goes nowhere.
            if (output.fd == STDERR_FILENO) {
                const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                if (null >= 0) {
                    ::dup2(null, STDERR_FILENO);
                    ::close(null);
                }
            }
            return false;
        }
    }
    return true;
}

}  // namespace

// A stop signal is acted on before the access: the sequence it interrupted
// is not continued, and end_port begins with a complete register selection.
uint8_t io_in(uint16_t address)
{
    platform_poll();
    return active->in(address);
}

void io_out(uint16_t address, uint8_t value)
{
    platform_poll();
    active->out(address, value);
}

void io_in_block(uint16_t address, uint8_t* data, uint16_t count)
{
    platform_poll();
    active->in_block(address, data, count);
}

void io_out_block(uint16_t address, const uint8_t* data, uint16_t count)
{
    platform_poll();
    active->out_block(address, data, count);
}

uint16_t printer_port_word(unsigned n) { return active->port_word(n); }

bool epp_timed_out(uint16_t base) { return active->epp_timed_out(base); }

const char* platform_way(uint16_t base) { return active->way(base); }

bool platform_holds_file(dev_t device, ino_t inode, std::string& name)
{
    return active->holds_file(device, inode, name);
}

void platform_lost() { kept_all = false; }

void platform_use(Backend* backend) { active = backend ? backend : &no_ports; }

void platform_adopt(std::unique_ptr<Backend> backend)
{
    if (owned) owned->close();
    owned = std::move(backend);
    active = owned ? owned.get() : &no_ports;
}

int platform_open(bool card_needed)
{
    set_up_signals();
    return platform_open(read_settings(std::getenv), card_needed);
}

int platform_open(const Settings& settings, bool card_needed)
{
    int trace_fd = -1;
    if (!settings.trace.empty()) {
        trace_fd = open_trace_file(settings.trace.c_str());
        if (trace_fd < 0) {
            std::fprintf(stderr,
                         "kfl14: cannot create the trace file %s named by KFL14_TRACE: "
                         "check that its folder exists and is writable, or unset KFL14_TRACE\n",
                         settings.trace.c_str());
            return 1;
        }
    }
    std::string error;
    std::unique_ptr<Backend> backend;
    if (!settings.pace_ns) {
        error = "KFL14_PACE_NS=" + settings.pace_text +
                " is not a number of nanoseconds up to 1000000000: "
                "give the least time between two port accesses, for example KFL14_PACE_NS=2000, or unset it";
    } else {
        backend = open_backend(settings, card_needed, error);
        if (backend && !check_outputs(*backend, settings, trace_fd, error)) {
            backend->close();
            backend.reset();
        }
    }
    if (!backend) {
        std::fprintf(stderr, "kfl14: %s\n", error.c_str());
        if (trace_fd >= 0) ::close(trace_fd);
        return 1;
    }
    if (trace_fd >= 0)
        backend = std::make_unique<TracingBackend>(std::move(backend), trace_fd, settings.trace);
    if (*settings.pace_ns != 0)
        backend = std::make_unique<PacedBackend>(std::move(backend), *settings.pace_ns);
    platform_adopt(std::move(backend));
    bench_dir = settings.sim;
    return 0;
}

bool platform_flush_output()
{
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    if (flushed && !std::ferror(stdout)) return true;
    if (!flushed && reason == EPIPE) return false;
    // An earlier write that failed left only the error flag, not its reason.
    std::fprintf(stderr,
                 "kfl14: standard output could not be written%s%s%s: the run's messages are incomplete; "
                 "free space on its disk or send them elsewhere\n",
                 flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    return false;
}

void platform_tell_no_port()
{
    if (!bench_dir.empty()) {
        std::fprintf(stderr,
                     "kfl14: the printer-port table of the bench %s has no first port: give it one with "
                     "`kfl14-sim set %s port1.base 0x378`\n",
                     bench_dir.c_str(), bench_dir.c_str());
        return;
    }
    std::fprintf(
        stderr,
        "kfl14: the kernel lists no parallel port: load its drivers with `sudo modprobe parport_pc ppdev` "
        "and enable the port in the BIOS set-up; without a port, run on a simulated bench made with "
        "`kfl14-sim new DIR`: `KFL14_SIM=DIR kfl14 ...`, or `export KFL14_SIM=DIR` (a KFL14_SIM set in "
        "the shell without export does not reach kfl14)\n");
}

bool platform_close()
{
    if (owned) owned->close();
    owned.reset();
    active = &no_ports;
    return kept_all;
}
