#include "start/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/verbose.h"
#include "platform/backend.h"
#include "platform/hw_backend.h"
#include "platform/paced_backend.h"
#include "platform/platform.h"
#include "platform/tracing_backend.h"
#include "process/signals.h"
#include "sim_backend/sim_backend.h"

namespace {

std::unique_ptr<Backend> open_backend(const Settings& settings, bool card_needed, std::string& error)
{
    if (!settings.sim.empty())
        return open_sim_backend(settings.sim, settings.io, settings.sim_counters, error, card_needed,
                                settings.sim_cycles);
    HwSettings hw;
    hw.io = settings.io;
    hw.ports = settings.ports;
    return open_hw_backend(hw, kernel_ppdev_sys(), processor_port_io(), error);
}

// The files a run writes besides its backups: none may be one the backend
// keeps. A trace into rom.bin would grow it past its size, standard output
// appended to it (>>) likewise, and the counters would empty it.
// stdout_held: the file is standard output's, which then takes nothing more.
bool check_outputs(Backend& backend, const Settings& settings, int trace_fd, std::string& error,
                   bool& stdout_held)
{
    struct Output {
        const char* what;
        int fd;
        const std::string* path;
    };
    const Output outputs[] = {{"the trace file named by KFL14_TRACE", trace_fd, &settings.trace},
                              {"standard output", STDOUT_FILENO, nullptr},
                              {"standard error", STDERR_FILENO, nullptr},
                              {"the counters file named by KFL14_SIM_COUNTERS", -1, &settings.sim_counters},
                              {"the cycles file named by KFL14_SIM_CYCLES", -1, &settings.sim_cycles}};
    for (const Output& output : outputs) {
        struct stat st;
        bool found = false;
        if (output.fd >= 0)
            found = ::fstat(output.fd, &st) == 0;
        else if (output.path && !output.path->empty())
            found = ::stat(output.path->c_str(), &st) == 0;
        std::string held;
        if (found && backend.holds_file(st.st_dev, st.st_ino, held)) {
            stdout_held = output.fd == STDOUT_FILENO;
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

// Standard output is one of the files of the bench the settings name, by
// their names: the bench is not open yet.
bool stdout_in_bench(const Settings& settings)
{
    struct stat st;
    return !settings.sim.empty() && ::fstat(STDOUT_FILENO, &st) == 0 &&
           sim_bench_keeps(settings.sim, st.st_dev, st.st_ino);
}

// The verbose reports of the machine chosen: the backend and the
// printer-port table with where it came from.
void report_machine(const Settings& settings)
{
    if (!verbose()) return;
    const char* source = !settings.sim.empty()     ? "the bench's printer-port table"
                         : !settings.ports.empty() ? "KFL14_PORTS"
                                                   : "the kernel's ports in /proc/sys/dev/parport";
    const uint16_t first = printer_port_word(0);
    const uint16_t second = printer_port_word(1);
    verbose_line("port table from %s: 0x%03x, 0x%03x (0 for none)", source, first, second);
    for (const uint16_t base : {first, second})
        if (base != 0) verbose_line("backend of port 0x%03x: %s", base, platform_way(base));
    if (*settings.pace_ns != 0)
        verbose_line("port accesses paced to at least %llu ns apart (KFL14_PACE_NS)",
                     static_cast<unsigned long long>(*settings.pace_ns));
}

}  // namespace

int open_machine(bool card_needed, void (*before_failure)())
{
    set_up_signals();
    return open_machine(read_settings(std::getenv), card_needed, before_failure);
}

int open_machine(const Settings& settings, bool card_needed, void (*before_failure)())
{
    const auto tell = [before_failure](const std::string& line, bool output_held) {
        if (before_failure != nullptr && !output_held) before_failure();
        std::fflush(stdout);
        std::fprintf(stderr, "kfl14: %s\n", line.c_str());
    };
    int trace_fd = -1;
    if (!settings.trace.empty()) {
        trace_fd = open_trace_file(settings.trace.c_str());
        if (trace_fd < 0) {
            tell(
                "cannot create the trace file " + settings.trace +
                    " named by KFL14_TRACE: check that its folder exists and is writable, or unset KFL14_TRACE",
                false);
            return 1;
        }
    }
    std::string error;
    bool output_held = false;
    std::unique_ptr<Backend> backend;
    if (!settings.verbose_valid) {
        error =
            "KFL14_VERBOSE=" + settings.verbose_text +
            " is neither 1 (report the start-up's decisions) nor 0 (do not): give one of them, or unset it";
    } else if (!settings.pace_ns) {
        error = "KFL14_PACE_NS=" + settings.pace_text +
                " is not a number of nanoseconds up to 1000000000: "
                "give the least time between two port accesses, for example KFL14_PACE_NS=2000, or unset it";
    } else {
        // Opening may wait for the port; a stop there begins with the
        // banner too, unless standard output is a file of the bench.
        if (before_failure != nullptr && !stdout_in_bench(settings)) process_before_stop(before_failure);
        backend = open_backend(settings, card_needed, error);
        process_before_stop(nullptr);
        if (backend && !check_outputs(*backend, settings, trace_fd, error, output_held)) {
            backend->close();
            backend.reset();
        }
    }
    if (!backend) {
        tell(error, output_held);
        if (trace_fd >= 0) ::close(trace_fd);
        return 1;
    }
    if (trace_fd >= 0)
        backend = std::make_unique<TracingBackend>(std::move(backend), trace_fd, settings.trace);
    if (*settings.pace_ns != 0)
        backend = std::make_unique<PacedBackend>(std::move(backend), *settings.pace_ns);
    platform_adopt(std::move(backend));
    if (settings.verbose) verbose_on();
    report_machine(settings);
    return 0;
}
