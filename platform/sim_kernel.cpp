#include "platform/sim_kernel.h"

#include <vector>

#include "platform/hw_backend.h"
#include "sim/error_log.h"
#include "sim/kernel_ppdev.h"
#include "sim/port_instructions.h"
#include "sim/printer_port.h"

namespace {

class SimPpdevSys final : public PpdevSys {
public:
    explicit SimPpdevSys(sim::KernelPpdev& kernel) : kernel_(kernel) {}
    int open(const char* path, int flags) override { return kernel_.open(path, flags); }
    int ioctl(int fd, unsigned long request, void* arg) override { return kernel_.ioctl(fd, request, arg); }
    long read(int fd, void* buffer, size_t size) override { return kernel_.read(fd, buffer, size); }
    long write(int fd, const void* buffer, size_t size) override { return kernel_.write(fd, buffer, size); }
    int close(int fd) override { return kernel_.close(fd); }
    std::string group_of(const char*) override { return "lp"; }

private:
    sim::KernelPpdev& kernel_;
};

class SimPortIo final : public PortIo {
public:
    explicit SimPortIo(sim::PortInstructions& cpu) : cpu_(cpu) {}
    int ioperm(unsigned long from, unsigned long count, int on) override { return cpu_.ioperm(from, count, on); }
    uint8_t inb(uint16_t address) override { return cpu_.inb(address); }
    void outb(uint8_t value, uint16_t address) override { cpu_.outb(value, address); }
    bool is_root() override { return true; }
    std::string lockdown() override { return ""; }

private:
    sim::PortInstructions& cpu_;
};

// What the kernel lists of the machine's ports.
std::vector<KernelPort> kernel_list(sim::Machine& machine)
{
    std::vector<KernelPort> list;
    for (size_t n = 0; n < machine.printer_ports(); ++n) {
        const sim::PrinterPort& p = machine.printer_port(static_cast<unsigned>(n));
        if (p.base() == 0) continue;
        KernelPort k{static_cast<unsigned>(list.size()), p.base()};
        if (p.has_ecr()) k.ecp_base = static_cast<uint16_t>(p.ecr_address() - 2);
        k.epp = p.chip().epp;
        k.ecp = p.chip().ecr;
        list.push_back(k);
    }
    return list;
}

class SimKernel final : public Backend {
public:
    explicit SimKernel(sim::Machine& machine) : machine_(machine), ppdev_(machine), cpu_(machine), sys_(ppdev_), io_(cpu_) {}

    bool open(const std::string& io, std::string& error)
    {
        HwSettings settings;
        settings.io = io;
        settings.dev_dir = "/dev";
        ports_ = open_hw_ports(settings, kernel_list(machine_), sys_, io_, error);
        return ports_ != nullptr;
    }

    uint8_t in(uint16_t address) override { return ports_->in(address); }
    void out(uint16_t address, uint8_t value) override { ports_->out(address, value); }
    uint16_t port_word(unsigned n) override { return ports_->port_word(n); }
    bool epp_timed_out(uint16_t base) override { return ports_->epp_timed_out(base); }

    void close() override
    {
        if (closed_) return;
        closed_ = true;
        ports_->close();
        for (size_t n = 0; n < machine_.printer_ports(); ++n) {
            const sim::PrinterPort& p = machine_.printer_port(static_cast<unsigned>(n));
            if (p.base() != 0 && p.has_ecr() && p.ecr() != sim::ecr_reset)
                machine_.error_log().add("the run left the ECR at 0x%04x holding 0x%02x where it found 0x%02x: "
                                         "raw port I/O must give it back as it found it",
                                         static_cast<unsigned>(p.ecr_address()), static_cast<unsigned>(p.ecr()),
                                         static_cast<unsigned>(sim::ecr_reset));
        }
    }

private:
    sim::Machine& machine_;
    sim::KernelPpdev ppdev_;
    sim::PortInstructions cpu_;
    SimPpdevSys sys_;
    SimPortIo io_;
    std::unique_ptr<Backend> ports_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<Backend> open_sim_kernel(sim::Machine& machine, const std::string& io, std::string& error)
{
    auto kernel = std::make_unique<SimKernel>(machine);
    if (!kernel->open(io, error)) return nullptr;
    return kernel;
}
