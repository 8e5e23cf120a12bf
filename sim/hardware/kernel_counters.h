// What the models of the kernel's port drivers count: the system calls a
// program makes on them and every port cycle on the bus, the kernel's own
// included.
#pragma once

#include <cstdint>

namespace sim {

struct KernelCounters {
    uint64_t syscalls = 0;
    uint64_t port_cycles = 0;
    // The lines the kernel writes to its log (dmesg) on the program's behalf.
    uint64_t kernel_log_lines = 0;
    // Time the kernel slept in the program's calls (the software EPP
    // handshake's slow polling, a claim), in nanoseconds.
    uint64_t slept_ns = 0;
};

}  // namespace sim
