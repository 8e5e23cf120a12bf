// The simulated bench's ports as kfl14 reaches real ports: the platform's
// own ppdev and raw I/O code over models of the kernel's ppdev driver and
// of the processor's port instructions (sim/kernel_ppdev.h,
// sim/port_instructions.h). The kernel lists the machine's ports with the
// ECP high base and the modes of their chips.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_decorator.h"
#include "platform/port_table.h"
#include "platform/ppdev.h"
#include "platform/raw_io.h"
#include "sim/kernel/kernel_ppdev.h"
#include "sim/kernel/port_instructions.h"

// The system calls of the ppdev backend, answered by the kernel's model.
class SimPpdevSys final : public PpdevSys {
public:
    explicit SimPpdevSys(sim::KernelPpdev& kernel) : kernel_(kernel) {}
    int open(const char* path, int flags) override { return kernel_.open(path, flags); }
    int ioctl(int fd, unsigned long request, void* arg) override { return kernel_.ioctl(fd, request, arg); }
    long read(int fd, void* buffer, size_t size) override { return kernel_.read(fd, buffer, size); }
    long write(int fd, const void* buffer, size_t size) override { return kernel_.write(fd, buffer, size); }
    int close(int fd) override { return kernel_.close(fd); }
    std::string group_of(const char*) override { return "lp"; }
    std::string holder_of(const char* path) override { return kernel_.holder_of(path); }
    std::string pending_claim() override { return kernel_.pending_claim(); }

private:
    sim::KernelPpdev& kernel_;
};

// The port instructions of the raw I/O backend, on the simulated machine,
// for a process that is root on a kernel without lockdown.
class SimPortIo final : public PortIo {
public:
    explicit SimPortIo(sim::PortInstructions& cpu) : cpu_(cpu) {}
    int ioperm(unsigned long from, unsigned long count, int on) override
    {
        return cpu_.ioperm(from, count, on);
    }
    uint8_t inb(uint16_t address) override { return cpu_.inb(address); }
    void outb(uint8_t value, uint16_t address) override { cpu_.outb(value, address); }
    bool is_root() override { return true; }
    std::string lockdown() override { return ""; }

private:
    sim::PortInstructions& cpu_;
};

// What the kernel lists of the machine's ports: each port with a base, in
// table order, with its ECP high base and its chip's modes.
std::vector<KernelPort> sim_kernel_ports(sim::Machine& machine);

// The kernel's models of a machine and the system calls over them: a base
// of SimKernel, so that they are made before the ports that go through
// them and outlive them.
class SimKernelModels {
protected:
    explicit SimKernelModels(sim::Machine& machine);

    // The machine's ports through the real code over the models, opened
    // the way io gives; nullptr, with error set, when they cannot be.
    std::unique_ptr<Backend> open_ports(const std::string& io, std::string& error);

    sim::Machine& machine_;
    sim::KernelPpdev ppdev_;
    sim::PortInstructions cpu_;
    SimPpdevSys sys_;
    SimPortIo io_;
    bool opened_ = false;
};

// The bench's ports through the platform's real ppdev or raw I/O code over
// the kernel's models. Its accesses are the logical ones; it does not count
// them (the bench's backend does). Closing it releases the ports as the
// real code does, then logs as misuse an ECR that the run did not give back
// as it found it.
class SimKernel final : private SimKernelModels, public BackendDecorator {
public:
    // The ports opened the way io gives ("ppdev" or "raw", as KFL14_IO
    // gives it). When they cannot be, error is set to one line naming the
    // problem and the fix, and the kernel has no ports: opened() is false.
    SimKernel(sim::Machine& machine, const std::string& io, std::string& error);

    bool opened() const { return opened_; }

    void close() override;

    // What the kernel's models counted so far: the system calls the run
    // made and every port cycle on the bus, the kernel's own included.
    sim::KernelCounters counters() const;

private:
    bool closed_ = false;
};

// A SimKernel opened for io; nullptr, with error set, on failure.
std::unique_ptr<SimKernel> open_sim_kernel(sim::Machine& machine, const std::string& io, std::string& error);
