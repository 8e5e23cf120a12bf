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
// Another driver may be registered on a port (Port::holder): lp, idle,
// printing until a time, or holding it for ever. Where it is, an exclusive
// claim is refused (ENXIO); a shared claim is granted at once while lp is
// idle, and otherwise sleeps until lp lets go or a signal ends the wait, as
// the kernel's does. A claim of a port that another open device holds
// sleeps the same way. Every ioctl takes ppdev's one lock: while another
// program sleeps in PPCLAIM (Config::ppdev_claim_sleeper) the call waits
// for it, and no signal ends that wait. Unknown requests give -EINVAL.
// read() copies nothing back when the transfer failed (-EIO).
//
// With Config::kernel_load_probes, parport_pc's probes at load time run on
// every port when the model is made.
#pragma once

#include <chrono>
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

    // The program sleeping in PPCLAIM while holding ppdev's lock, as
    // "NAME (process PID)"; "" for none.
    std::string pending_claim() const;

private:
    struct Port {
        Port(PrinterPort& p, KernelCounters& counters, const Config& config) : driver(p, counters, config) {}
        ParportPc driver;
        int mode = 0;  // the port's IEEE 1284 mode while claimed
        int claimed_by = -1;
        unsigned registered = 0;
        bool exclusive = false;
        Holder lp = Holder::none;                         // lp's state on the port
        std::chrono::steady_clock::time_point lp_done{};  // when a busy lp lets go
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
    int sleep_until_signal(unsigned port, const char* holder);
    int sleep_until_lp_done(Port& p, unsigned port);
    bool lp_holds(const Port& p) const;
    void wait_for_lock();
    void release(Device& d);
    void negotiate_compat(Port& p);

    Machine& machine_;
    KernelCounters counters_;
    std::vector<Port> ports_;
    std::map<int, Device> devices_;
    int next_fd_ = 3;
    std::chrono::steady_clock::time_point sleeper_done_{};
};

}  // namespace sim
