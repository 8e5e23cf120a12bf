/*
 * Runs the platform's own port code against a simulated machine. Opening builds the kernel's
 * models over the machine, lists its ports and hands both to open_hw_ports; the backend that comes
 * back is the one SimKernel decorates. Accesses pass through that backend into the models, whose
 * counters are added together on request. Closing releases the ports before the machine's ECRs are
 * checked.
 */
#include "sim_backend/sim_kernel.h"

#include <linux/parport.h>

#include <vector>

#include "platform/hw_backend.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/printer_port.h"
#include "sim/kernel/parport_pc.h"

std::vector<KernelPort> sim_kernel_ports(sim::Machine& machine)
{
    std::vector<KernelPort> list;
    for (size_t n = 0; n < machine.printer_ports(); ++n) {
        const sim::PrinterPort& p = machine.printer_port(static_cast<unsigned>(n));
        // Skipped before numbering, so the numbers have no gaps: if only the table's second entry
        // has a base, it becomes port 0.
        if (p.base() == 0) continue;
        // base-addr's second number is printed for every port, ECR or not,
        // but for a Plug and Play port with one range, which prints 0.
        KernelPort k{static_cast<unsigned>(list.size()), p.base()};
        // The ECR lies two above the ECP base, so an ECR at 0x77A gives 0x778.
        if (!p.pnp()) k.ecp_base = static_cast<uint16_t>(p.ecr_address() - 2);
        const unsigned modes = sim::listed_modes(p, machine.kernel_fifo());
        k.epp = (modes & PARPORT_MODE_EPP) != 0;
        k.ecp = (modes & PARPORT_MODE_ECP) != 0;
        list.push_back(k);
    }
    return list;
}

SimKernelModels::SimKernelModels(sim::Machine& machine)
    : machine_(machine), ppdev_(machine), cpu_(machine), sys_(ppdev_), io_(cpu_)
{
}

std::unique_ptr<Backend> SimKernelModels::open_ports(const std::string& io, std::string& error)
{
    HwSettings settings;
    settings.io = io;
    settings.dev_dir = "/dev";
    std::unique_ptr<Backend> ports = open_hw_ports(settings, sim_kernel_ports(machine_), sys_, io_, error);
    // SimKernel's constructor calls this and cannot return a failure, so the outcome is kept for
    // opened().
    opened_ = ports != nullptr;
    return ports;
}

SimKernel::SimKernel(sim::Machine& machine, const std::string& io, std::string& error)
    : SimKernelModels(machine), BackendDecorator(open_ports(io, error))
{
}

sim::KernelCounters SimKernel::counters() const
{
    const sim::KernelCounters& k = ppdev_.counters();
    const sim::KernelCounters& c = cpu_.counters();
    return {.syscalls = k.syscalls + c.syscalls,
            .port_cycles = k.port_cycles + c.port_cycles,
            .kernel_log_lines = k.kernel_log_lines + c.kernel_log_lines,
            .slept_ns = k.slept_ns + c.slept_ns};
}

void SimKernel::close()
{
    // A second close would log the same ECR again.
    if (closed_) return;
    closed_ = true;
    // The release comes first, so that an ECR it restores is not logged below.
    BackendDecorator::close();
    for (size_t n = 0; n < machine_.printer_ports(); ++n) {
        const sim::PrinterPort& p = machine_.printer_port(static_cast<unsigned>(n));
        if (p.base() != 0 && p.has_ecr() && p.ecr() != sim::ecr_reset)
            machine_.error_log().add(
                "the run left the ECR at 0x%04x holding 0x%02x where it found 0x%02x: "
                "raw port I/O must give it back as it found it",
                static_cast<unsigned>(p.ecr_address()), static_cast<unsigned>(p.ecr()),
                static_cast<unsigned>(sim::ecr_reset));
    }
}

std::unique_ptr<SimKernel> open_sim_kernel(sim::Machine& machine, const std::string& io, std::string& error)
{
    auto kernel = std::make_unique<SimKernel>(machine, io, error);
    if (!kernel->opened()) return nullptr;
    return kernel;
}
