// The processor's port instructions and ioperm(2), as a program using raw
// port I/O meets them on a simulated machine. ioperm grants the process
// ranges of port numbers; an inb or outb outside them would kill it
// (SIGSEGV), which the model logs as misuse and answers with 0xFF. The
// decoded ports are each printer port's base..base+4 and, on a chip with
// one, its ECR; the ECP high base's other registers read 0xFF. Each
// instruction is one port cycle, counted.
#pragma once

#include <bitset>
#include <cstdint>

#include "sim/hardware/kernel_counters.h"
#include "sim/hardware/machine.h"

namespace sim {

class PortInstructions {
public:
    // Its cycles count in the machine's clock while it lives.
    explicit PortInstructions(Machine& machine);
    ~PortInstructions();
    PortInstructions(const PortInstructions&) = delete;
    PortInstructions& operator=(const PortInstructions&) = delete;

    // 0, or -EINVAL for a range beyond port 0xFFFF.
    int ioperm(unsigned long from, unsigned long count, int on);
    uint8_t inb(uint16_t address);
    void outb(uint8_t value, uint16_t address);

    const KernelCounters& counters() const { return counters_; }

private:
    bool permitted(const char* what, uint16_t address);

    Machine& machine_;
    KernelCounters counters_;
    std::bitset<0x10000> granted_;
};

}  // namespace sim
