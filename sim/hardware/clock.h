// The bench's own time, as the cost model of the real ports gives it: one
// microsecond per port cycle and half a microsecond per system call; an
// EPP cycle that ends in the port's time-out lasts 10 microseconds, and the
// kernel takes 3 microseconds to handle an interrupt. The
// direct path makes one port cycle per access; the models of the kernel's
// port drivers count their own cycles and calls, the kernel's included.
// A chip that acts on time (the Winbond page load's byte window) reads it
// here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sim/hardware/kernel_counters.h"

namespace sim {

class Clock {
public:
    static constexpr uint64_t port_cycle_ns = 1000;
    static constexpr uint64_t syscall_ns = 500;
    static constexpr uint64_t epp_timeout_ns = 10000;
    static constexpr uint64_t interrupt_ns = 3000;

    // One access on the direct path.
    void direct_access() { ++direct_; }
    // A port cycle that ended in the EPP time-out (on top of the cycle
    // itself, counted where it was made), and an interrupt the port raised.
    void epp_timeout() { ++timeouts_; }
    void interrupt() { ++interrupts_; }

    // A kernel model's counters, counted from now on until removed.
    void add(const KernelCounters* counters)
    {
        for (const KernelCounters*& slot : sources_)
            if (slot == nullptr) {
                slot = counters;
                return;
            }
    }
    void remove(const KernelCounters* counters)
    {
        std::replace(sources_.begin(), sources_.end(), counters, static_cast<const KernelCounters*>(nullptr));
    }

    uint64_t now_ns() const
    {
        uint64_t ns = direct_ * port_cycle_ns + timeouts_ * (epp_timeout_ns - port_cycle_ns) +
                      interrupts_ * interrupt_ns;
        for (const KernelCounters* k : sources_)
            if (k != nullptr) ns += k->port_cycles * port_cycle_ns + k->syscalls * syscall_ns + k->slept_ns;
        return ns;
    }

private:
    uint64_t direct_ = 0;
    uint64_t timeouts_ = 0;
    uint64_t interrupts_ = 0;
    std::array<const KernelCounters*, 4> sources_{};
};

}  // namespace sim
