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
#include "platform/port_table.h"
#include "platform/ppdev.h"
#include "platform/raw_io.h"
#include "sim/kernel_ppdev.h"
#include "sim/port_instructions.h"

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

// The bench's ports through the platform's real ppdev or raw I/O code over
// the kernel's models. Its accesses are the logical ones; it does not count
// them (the bench's backend does). Closing it releases the ports as the
// real code does, then logs as misuse an ECR that the run did not give back
// as it found it.
class SimKernel final : public Backend {
public:
    explicit SimKernel(sim::Machine& machine);

    // io is "ppdev" or "raw", as KFL14_IO gives it. On failure returns
    // false and sets error to one line naming the problem and the fix.
    bool open(const std::string& io, std::string& error);

    uint8_t in(uint16_t address) override { return ports_->in(address); }
    void out(uint16_t address, uint8_t value) override { ports_->out(address, value); }
    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        ports_->in_block(address, data, count);
    }
    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        ports_->out_block(address, data, count);
    }
    uint16_t port_word(unsigned n) override { return ports_->port_word(n); }
    bool epp_timed_out(uint16_t base) override { return ports_->epp_timed_out(base); }
    void close() override;

    // What the kernel's models counted so far: the system calls the run
    // made and every port cycle on the bus, the kernel's own included.
    sim::KernelCounters counters() const;

private:
    sim::Machine& machine_;
    sim::KernelPpdev ppdev_;
    sim::PortInstructions cpu_;
    SimPpdevSys sys_;
    SimPortIo io_;
    std::unique_ptr<Backend> ports_;
    bool closed_ = false;
};

// A SimKernel opened for io; nullptr, with error set, on failure.
std::unique_ptr<SimKernel> open_sim_kernel(sim::Machine& machine, const std::string& io, std::string& error);
