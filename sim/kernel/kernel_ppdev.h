// The Linux ppdev driver (drivers/char/ppdev.c) on the ports of a
// simulated machine: /dev/parportN is the machine's Nth port with a base,
// in table order. Each call returns what the system call returns, or
// -errno, and does to the port what the kernel does (see
// sim/kernel/parport_pc.h): the claim restores the device's state (control 0x0C,
// plus the interrupt enable on a port with an interrupt, and ECR 0x34);
// PPWCONTROL writes the four line bits and keeps the others; PPRCONTROL
// answers from the soft copy; read() and write() in EPP mode move up to
// 1024 bytes per chunk and re-enable the interrupt after; PPRELEASE keeps
// the device's mode, and close() of a device released in another mode than
// compatibility claims the port again to terminate that mode.
//
// No other driver is registered on the simulated ports, so an exclusive
// claim is granted unless another open device holds the port, but where lp
// holds it (Port::held_by_lp): lp is registered, and a shared claim sleeps
// until a signal ends the wait, as the kernel's does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/hardware/kernel_counters.h"
#include "sim/hardware/machine.h"
#include "sim/kernel/parport_pc.h"

namespace sim {

class KernelPpdev {
public:
    // Its calls and port cycles count in the machine's clock while it lives.
    explicit KernelPpdev(Machine& machine);
    ~KernelPpdev();
    KernelPpdev(const KernelPpdev&) = delete;
    KernelPpdev& operator=(const KernelPpdev&) = delete;

    int open(const char* path, int flags);
    int ioctl(int fd, unsigned long request, void* arg);
    long read(int fd, void* buffer, size_t size);
    long write(int fd, const void* buffer, size_t size);
    int close(int fd);

    const KernelCounters& counters() const { return counters_; }

    // What /proc/sys/dev/parport/parportN/devices/active names for the
    // device at path: "lp", "ppdevN" or "none".
    std::string holder_of(const char* path) const;

private:
    struct Port {
        Port(PrinterPort& p, KernelCounters& counters, bool kernel_fifo) : driver(p, counters, kernel_fifo) {}
        ParportPc driver;
        int mode = 0;  // the port's IEEE 1284 mode while claimed
        int claimed_by = -1;
        unsigned registered = 0;
        bool exclusive = false;
        bool held_by_lp = false;  // lp is registered and holds the port for ever
    };
    struct Device {
        unsigned port;
        bool nonblocking;
        bool registered = false;
        bool exclusive = false;
        bool claimed = false;
        int mode;  // the device's own mode, kept while it is released
        int saved_mode = 0;
        int flags = 0;
        ParportPc::State state{};
    };

    Device* device(int fd);
    int claim(int fd, Device& d);
    int sleep_until_signal(unsigned port);
    void release(Device& d);
    void negotiate_compat(Port& p);

    Machine& machine_;
    KernelCounters counters_;
    std::vector<Port> ports_;
    std::map<int, Device> devices_;
    int next_fd_ = 3;
};

}  // namespace sim
