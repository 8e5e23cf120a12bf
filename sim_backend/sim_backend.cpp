#include "sim_backend/sim_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/epp_timeout.h"
#include "platform/platform.h"
#include "platform/port_list.h"
#include "sim/bench/bench.h"
#include "sim/bench/bench_dir.h"
#include "sim/hardware/printer_port.h"
#include "sim/kernel/parport_pc.h"
#include "sim_backend/sim_kernel.h"

namespace {

// Every port access of a run lands here, so the calls go straight to the
// machine, or through the kernel's model when the run asked for one.
class SimBackend final : public Backend {
public:
    SimBackend(std::unique_ptr<sim::Bench> bench, const std::string& dir, const std::string& counters_path,
               const std::string& cycles_path)
        : bench_(std::move(bench)),
          machine_(&bench_->machine()),
          dir_(dir),
          counters_path_(counters_path),
          cycles_path_(cycles_path)
    {
        for (size_t n = 0; n < machine_->printer_ports() && n < 2; ++n) {
            sim::PrinterPort& p = machine_->printer_port(static_cast<unsigned>(n));
            if (p.base() != 0) status_[n] = static_cast<uint16_t>(p.base() + 1);
            if (!cycles_path_.empty()) p.record_cycles(&cycles_);
        }
    }

    // io: "ppdev" or "raw", the driver whose model the accesses go through.
    void go_through(std::unique_ptr<SimKernel> kernel, const std::string& io)
    {
        kernel_ = std::move(kernel);
        way_ = io == "ppdev" ? PortWay::bench_ppdev : PortWay::bench_raw;
    }
    PortWay way(uint16_t base) override
    {
        for (uint16_t status : status_)
            if (status != 0 && status - 1 == base) return way_;
        return PortWay::none;
    }
    sim::Machine& machine() { return *machine_; }
    unsigned epp_call_cycles(uint16_t base) override { return kernel_ ? kernel_->epp_call_cycles(base) : 0; }
    unsigned epp_byte_cycles(uint16_t base) override { return kernel_ ? kernel_->epp_byte_cycles(base) : 0; }

    std::string no_port_advice() override
    {
        return "the printer-port table of the bench " + dir_ + " has no first port: give it one with " +
               "`kfl14-sim set " + dir_ + " port1.base 0x378`";
    }

    uint8_t in(uint16_t address) override
    {
        if (!kernel_) return machine_->in(address);
        machine_->count_access(false);
        return kernel_->in(address);
    }
    void out(uint16_t address, uint8_t value) override
    {
        if (!kernel_) {
            if (address == status_[0] || address == status_[1]) return clear_epp_timeout(address);
            return machine_->out(address, value);
        }
        machine_->count_access(true);
        kernel_->out(address, value);
    }
    // Through a kernel model the bench counts a block as its accesses; the
    // model moves it the way the real code does.
    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        if (!kernel_) return Backend::in_block(address, data, count);
        for (size_t n = 0; n < count; ++n) machine_->count_access(false);
        kernel_->in_block(address, data, count);
    }
    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        if (!kernel_) return Backend::out_block(address, data, count);
        for (size_t n = 0; n < count; ++n) machine_->count_access(true);
        kernel_->out_block(address, data, count);
    }
    uint16_t port_word(unsigned n) override
    {
        return kernel_ ? kernel_->port_word(n) : machine_->port_word(n);
    }
    bool epp_timed_out(uint16_t base) override
    {
        return kernel_ ? kernel_->epp_timed_out(base) : machine_->epp_timed_out(base);
    }
    bool holds_file(dev_t device, ino_t inode, std::string& name) override
    {
        return bench_ && bench_->holds(device, inode, name);
    }
    bool holds_name(const char* path, std::string& name) override
    {
        return bench_ && bench_->uses_name(path, name);
    }

    void close() override
    {
        if (!bench_) return;
        if (kernel_) kernel_->close();
        if (!counters_path_.empty()) write_counters();
        if (!cycles_path_.empty()) write_cycles();
        // The kernel's models count in the machine's clock: they go first.
        kernel_.reset();
        std::string error;
        if (!bench_->close(error)) {
            std::fprintf(stderr, "kfl14: %s\n", error.c_str());
            platform_lost();
        }
        bench_.reset();
    }

private:
    // A write to a port's status register is where the link clears the EPP
    // time-out flag. As on the real ports, it is cleared the kernel's way,
    // whatever clears it on this chip. It counts as the one access the link
    // made.
    void clear_epp_timeout(uint16_t address)
    {
        machine_->count_access(true);
        sim::PrinterPort& p = machine_->printer_port(address == status_[0] ? 0 : 1);
        ::clear_epp_timeout([&] { return p.in(1); }, [&](uint8_t value) { p.out(1, value); });
    }

    // "reads N\nwrites N\nsyscalls N\nport_cycles N\n": the logical
    // accesses, then what the kernel's models counted. The direct path
    // makes no system call and one port cycle per access; through a model,
    // "kernel_log_lines N": the lines the kernel would log. After a page
    // load on a chip with a byte load window, "longest_load_gap_ns N": its
    // longest pause between two bytes, in the bench's time. On a port with
    // an interrupt, "interrupts N": those the port raised.
    void write_counters()
    {
        const sim::Counters& c = machine_->counters();
        sim::KernelCounters k{.syscalls = 0, .port_cycles = c.in + c.out};
        if (kernel_) k = kernel_->counters();
        char text[256];
        int size = std::snprintf(text, sizeof text,
                                 "reads %" PRIu64 "\nwrites %" PRIu64 "\nsyscalls %" PRIu64
                                 "\nport_cycles %" PRIu64 "\n",
                                 c.in, c.out, k.syscalls, k.port_cycles);
        // Through a kernel model: the lines the kernel would have logged.
        if (kernel_)
            size += std::snprintf(text + size, sizeof text - static_cast<size_t>(size),
                                  "kernel_log_lines %" PRIu64 "\n", k.kernel_log_lines);
        uint64_t interrupts = 0;
        for (size_t n = 0; n < machine_->printer_ports(); ++n)
            interrupts += machine_->printer_port(static_cast<unsigned>(n)).interrupts();
        if (interrupts != 0)
            size += std::snprintf(text + size, sizeof text - static_cast<size_t>(size),
                                  "interrupts %" PRIu64 "\n", interrupts);
        if (uint64_t gap = machine_->longest_load_gap_ns(); gap != 0)
            size += std::snprintf(text + size, sizeof text - static_cast<size_t>(size),
                                  "longest_load_gap_ns %" PRIu64 "\n", gap);
        // Without blocking: a FIFO whose reader has gone does not hold the
        // run's end, and one that is full is not waited for (the text fits
        // a pipe's buffer).
        put_run_file(counters_path_, text, static_cast<size_t>(size), O_NONBLOCK, "counters file",
                     "KFL14_SIM_COUNTERS", "counts");
    }

    void write_cycles()
    {
        for (size_t n = 0; n < machine_->printer_ports(); ++n)
            machine_->printer_port(static_cast<unsigned>(n)).record_cycles(nullptr);
        const std::string text = sim::port_cycles_text(cycles_);
        put_run_file(cycles_path_, text.data(), text.size(), 0, "cycles file", "KFL14_SIM_CYCLES", "cycles");
    }

    // Writes one of the files a run's variables name, at the run's end; one
    // that cannot be written is said and turns the run's status to a failure.
    static void put_run_file(const std::string& path, const char* text, size_t size, int flags,
                             const char* what, const char* variable, const char* lost)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0666);
        bool written = fd >= 0;
        for (size_t done = 0; written && done < size;) {
            const ssize_t n = ::write(fd, text + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = ENOSPC;
            written = n > 0;
            if (written) done += static_cast<size_t>(n);
        }
        const int code = errno;
        if (fd >= 0 && ::close(fd) != 0 && written) written = false;
        if (written) return;
        std::fprintf(
            stderr,
            "kfl14: cannot write the %s %s named by %s (%s): the %s are lost; name a regular file in "
            "a folder that exists and has room, or unset it\n",
            what, path.c_str(), variable, std::strerror(code), lost);
        platform_lost();
    }

    std::unique_ptr<sim::Bench> bench_;
    sim::Machine* machine_;
    std::string dir_;
    std::string counters_path_;
    std::string cycles_path_;
    std::vector<sim::PortCycle> cycles_;
    std::unique_ptr<SimKernel> kernel_;
    uint16_t status_[2] = {0, 0};  // the status registers of the ports, 0 for none
    PortWay way_ = PortWay::bench;
};

// Found at the start rather than at the run's end: a FIFO that no process
// reads (as the trace's is refused), and a folder that does not exist.
bool check_counters_path(const std::string& path, std::string& error)
{
    const std::string named = "the counters file " + path + " named by KFL14_SIM_COUNTERS";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) return true;
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        error = named + " is a FIFO that no process reads: start its reader first, or name a regular file";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = "cannot create " + named + ": its folder " + folder +
            " does not exist: name a file in a folder that exists, or unset it";
    return false;
}

}  // namespace

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& counters_path,
                                          std::string& error)
{
    return open_sim_backend(dir, "", counters_path, error);
}

std::unique_ptr<Backend> open_sim_backend(const std::string& dir, const std::string& io,
                                          const std::string& counters_path, std::string& error,
                                          bool card_needed, const std::string& cycles_path)
{
    if (!counters_path.empty() && !check_counters_path(counters_path, error)) return nullptr;
    std::unique_ptr<sim::Bench> bench =
        sim::Bench::open(dir, error, card_needed ? sim::Bench::Use::card : sim::Bench::Use::ports_only);
    if (!bench) return nullptr;
    auto backend = std::make_unique<SimBackend>(std::move(bench), dir, counters_path, cycles_path);
    if (!io.empty()) {
        std::unique_ptr<SimKernel> kernel = open_sim_kernel(backend->machine(), io, error);
        if (!kernel) return nullptr;
        backend->go_through(std::move(kernel), io);
    }
    return backend;
}

bool list_sim_ports(const std::string& dir, std::vector<ListedPort>& ports, std::string& error)
{
    sim::Config config;
    if (!sim::check_bench_dir(dir, error) || !sim::load_bench_config(dir, config, error)) return false;
    config.card_port = 0;
    std::vector<uint8_t> rom(config.rom_size, 0xFF);
    std::vector<uint8_t> sram(config.sram_size, 0x00);
    sim::Machine machine(config, rom, sram);
    // As the kernel's models show them: the ports sim_kernel_ports lists,
    // with their modes and the holder that /proc names at the start of a
    // run.
    sim::KernelPpdev kernel(machine);
    ports.clear();
    for (const KernelPort& k : sim_kernel_ports(machine)) {
        const sim::PrinterPort* p = nullptr;
        for (size_t n = 0; n < machine.printer_ports(); ++n)
            if (machine.printer_port(static_cast<unsigned>(n)).base() == k.base)
                p = &machine.printer_port(static_cast<unsigned>(n));
        ListedPort port;
        port.name = "parport" + std::to_string(k.number);
        port.base = k.base;
        port.ecp_base = k.ecp_base;
        port.modes = sim::modes_text(sim::listed_modes(*p, machine.kernel_fifo()));
        port.device = "/dev/" + port.name;
        port.holder = kernel.holder_of(port.device.c_str());
        port.access = "the bench's ppdev model opens it";
        ports.push_back(port);
    }
    return true;
}

bool sim_bench_keeps(const std::string& dir, dev_t device, ino_t inode)
{
    std::string name;
    return sim::Bench::names(dir, device, inode, name);
}
