// What the models of the kernel's port drivers count: the system calls a
// program makes on them and every port cycle on the bus, the kernel's own
// included.
#pragma once

#include <cstdint>

namespace sim {

struct KernelCounters {
    uint64_t syscalls = 0;
    uint64_t port_cycles = 0;
};

}  // namespace sim
