#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/hw_backend.h"
#include "platform/sim_backend.h"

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

// The trace is written with write(2) from a buffer of its own, so that a
// signal handler can still flush it.
int trace_fd = -1;
char trace_buffer[1 << 16];
size_t trace_used = 0;

void trace_flush()
{
    size_t done = 0;
    while (done < trace_used) {
        ssize_t n = ::write(trace_fd, trace_buffer + done, trace_used - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    trace_used = 0;
}

// "out 0x%04x 0x%02x\n" or "in 0x%04x 0x%02x\n".
void trace_access(bool write, uint16_t address, uint8_t value)
{
    static const char digits[] = "0123456789abcdef";
    char line[24];
    size_t n = 0;
    for (const char* c = write ? "out 0x" : "in 0x"; *c; ++c) line[n++] = *c;
    for (int shift = 12; shift >= 0; shift -= 4) line[n++] = digits[(address >> shift) & 0xF];
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    line[n++] = digits[value >> 4];
    line[n++] = digits[value & 0xF];
    line[n++] = '\n';
    if (trace_used + n > sizeof trace_buffer) trace_flush();
    for (size_t k = 0; k < n; ++k) trace_buffer[trace_used + k] = line[k];
    trace_used += n;
}

void trace_close()
{
    if (trace_fd < 0) return;
    trace_flush();
    ::close(trace_fd);
    trace_fd = -1;
}

// Pacing: every access starts at least pace_ns after the one before.
uint64_t pace_ns = 0;
uint64_t last_access_ns = 0;

uint64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void pace()
{
    uint64_t now = now_ns();
    while (now - last_access_ns < pace_ns) now = now_ns();
    last_access_ns = now;
}

bool parse_pace(const char* text, uint64_t& ns)
{
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        if (value > 1000000000u) return false;
    }
    ns = value;
    return true;
}

void (*signal_idle)() = nullptr;
volatile sig_atomic_t closing = 0;

// Gives the hardware back; runs from platform_close and from the signal handler.
void release_all()
{
    if (owned) owned->close();
    trace_close();
}

extern "C" void on_signal(int sig)
{
    if (!closing) {
        closing = 1;
        if (signal_idle) signal_idle();
        release_all();
        // The one stdio call: without it the messages of the run so far
        // would be lost whenever standard output is a file or a pipe.
        std::fflush(stdout);
    }
    _exit(128 + sig);
}

}  // namespace

uint8_t io_in(uint16_t address)
{
    if (pace_ns) pace();
    uint8_t value = active->in(address);
    if (trace_fd >= 0) trace_access(false, address, value);
    return value;
}

void io_out(uint16_t address, uint8_t value)
{
    if (pace_ns) pace();
    if (trace_fd >= 0) trace_access(true, address, value);
    active->out(address, value);
}

uint16_t printer_port_word(unsigned n)
{
    return active->port_word(n);
}

bool epp_timed_out(uint16_t base)
{
    return active->epp_timed_out(base);
}

void platform_card_lost(uint16_t base)
{
    std::fprintf(stderr,
                 "kfl14: the card stopped answering on port 0x%x (EPP time-out): check the cable and the card's "
                 "power, then run the command again\n",
                 base);
    // The card may still take the idle sequence (a glitch rather than a
    // cable pulled out); nothing checks it here.
    if (signal_idle) signal_idle();
    platform_close();
    std::fflush(stdout);
    std::exit(1);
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

bool platform_trace_to(const char* path)
{
    trace_close();
    trace_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return trace_fd >= 0;
}

int platform_open()
{
    closing = 0;
    if (const char* path = std::getenv("KFL14_TRACE"); path && *path) {
        if (!platform_trace_to(path)) {
            std::fprintf(stderr, "kfl14: cannot create the trace file %s named by KFL14_TRACE: "
                                 "check that its folder exists and is writable, or unset KFL14_TRACE\n",
                         path);
            return 1;
        }
    }
    pace_ns = 0;
    if (const char* text = std::getenv("KFL14_PACE_NS"); text && *text) {
        if (!parse_pace(text, pace_ns)) {
            std::fprintf(stderr, "kfl14: KFL14_PACE_NS=%s is not a number of nanoseconds up to 1000000000: "
                                 "give the least time between two port accesses, for example "
                                 "KFL14_PACE_NS=2000, or unset it\n",
                         text);
            trace_close();
            return 1;
        }
    }
    std::string error;
    std::unique_ptr<Backend> backend;
    if (const char* dir = std::getenv("KFL14_SIM"); dir && *dir) {
        const char* io = std::getenv("KFL14_IO");
        backend = open_sim_backend(dir, io ? io : "", error);
    } else {
        HwSettings settings;
        if (const char* io = std::getenv("KFL14_IO")) settings.io = io;
        if (const char* ports = std::getenv("KFL14_PORTS")) settings.ports = ports;
        backend = open_hw_backend(settings, kernel_ppdev_sys(), processor_port_io(), error);
    }
    if (!backend) {
        std::fprintf(stderr, "kfl14: %s\n", error.c_str());
        trace_close();
        return 1;
    }
    platform_adopt(std::move(backend));
    return 0;
}

void platform_close()
{
    closing = 1;
    release_all();
    owned.reset();
    active = &no_ports;
    closing = 0;
}

void platform_on_signal(void (*idle)())
{
    signal_idle = idle;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SIGPIPE: the reader of standard output has gone (kfl14 ... | head -1).
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}
