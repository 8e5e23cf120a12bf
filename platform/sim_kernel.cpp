/*
 * Runs the platform's own port code against simulated hardware. The machine's ports are first
 * turned into the list a kernel would give, then open_hw_ports builds a backend from that list and
 * two adapters, one for system calls and one for port instructions. Accesses are forwarded to that
 * backend, so open must succeed before any of them. Closing releases the backend and then inspects
 * the ports' ECRs.
 */
#include "platform/sim_kernel.h"

#include <vector>

#include "platform/hw_backend.h"
#include "sim/error_log.h"
#include "sim/printer_port.h"

std::vector<KernelPort> sim_kernel_ports(sim::Machine& machine)
{
    std::vector<KernelPort> list;
    for (size_t n = 0; n < machine.printer_ports(); ++n) {
        const sim::PrinterPort& p = machine.printer_port(static_cast<unsigned>(n));
        if (p.base() == 0) continue;
        // Numbered by place in the list, so a skipped port leaves no gap: with no base on port 0
        // and 0x378 on port 1, 0x378 is listed as 0.
        KernelPort k{static_cast<unsigned>(list.size()), p.base()};
        // The ECR sits 2 above the ECP high base: an ECR at 0x77a gives 0x778.
        if (p.has_ecr()) k.ecp_base = static_cast<uint16_t>(p.ecr_address() - 2);
        k.epp = p.chip().epp;
        k.ecp = p.chip().ecr;
        list.push_back(k);
    }
    return list;
}

namespace {

class SimKernel final : public Backend {
public:
    explicit SimKernel(sim::Machine& machine)
        : machine_(machine), ppdev_(machine), cpu_(machine), sys_(ppdev_), io_(cpu_)
    {
    }

    bool open(const std::string& io, std::string& error)
    {
        HwSettings settings;
        settings.io = io;
        settings.dev_dir = "/dev";
        ports_ = open_hw_ports(settings, sim_kernel_ports(machine_), sys_, io_, error);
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
        // Comes before the ECR check, since a raw port holds the register in its own mode until it
        // is closed.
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
    // The order of these members matters: sys_ and io_ keep references to ppdev_ and cpu_, and
    // ports_, opened over both adapters, must be destroyed before them.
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
