#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
// The bench the backend runs on; empty on real ports.
std::string bench_dir;

std::unique_ptr<Backend> open_backend(const Settings& settings, std::string& error)
{
    if (!settings.sim.empty()) return open_sim_backend(settings.sim, settings.io, settings.sim_counters, error);
    HwSettings hw;
    hw.io = settings.io;
    hw.ports = settings.ports;
    return open_hw_backend(hw, kernel_ppdev_sys(), processor_port_io(), error);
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

uint16_t printer_port_word(unsigned n)
{
    return active->port_word(n);
}

bool epp_timed_out(uint16_t base)
{
    return active->epp_timed_out(base);
}

void platform_use(Backend* backend)
{
    active = backend ? backend : &no_ports;
}

void platform_adopt(std::unique_ptr<Backend> backend)
{
    if (owned) owned->close();
    owned = std::move(backend);
    active = owned ? owned.get() : &no_ports;
}

int platform_open()
{
    set_up_signals();
    return platform_open(read_settings(std::getenv));
}

int platform_open(const Settings& settings)
{
    int trace_fd = -1;
    if (!settings.trace.empty()) {
        trace_fd = open_trace_file(settings.trace.c_str());
        if (trace_fd < 0) {
            std::fprintf(stderr, "kfl14: cannot create the trace file %s named by KFL14_TRACE: "
                                 "check that its folder exists and is writable, or unset KFL14_TRACE\n",
                         settings.trace.c_str());
            return 1;
        }
    }
    std::string error;
    std::unique_ptr<Backend> backend;
    if (!settings.pace_ns) {
        error = "KFL14_PACE_NS=" + settings.pace_text + " is not a number of nanoseconds up to 1000000000: "
                "give the least time between two port accesses, for example KFL14_PACE_NS=2000, or unset it";
    } else {
        backend = open_backend(settings, error);
    }
    if (!backend) {
        std::fprintf(stderr, "kfl14: %s\n", error.c_str());
        if (trace_fd >= 0) ::close(trace_fd);
        return 1;
    }
    if (trace_fd >= 0) backend = std::make_unique<TracingBackend>(std::move(backend), trace_fd);
    if (*settings.pace_ns != 0) backend = std::make_unique<PacedBackend>(std::move(backend), *settings.pace_ns);
    platform_adopt(std::move(backend));
    bench_dir = settings.sim;
    return 0;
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
    std::fprintf(stderr,
                 "kfl14: the kernel lists no parallel port: load its drivers with `sudo modprobe parport_pc ppdev` "
                 "and enable the port in the BIOS set-up; without a port, run on a simulated bench made with "
                 "`kfl14-sim new DIR`: `KFL14_SIM=DIR kfl14 ...`, or `export KFL14_SIM=DIR` (a KFL14_SIM set in "
                 "the shell without export does not reach kfl14)\n");
}

void platform_close()
{
    if (owned) owned->close();
    owned.reset();
    active = &no_ports;
}
