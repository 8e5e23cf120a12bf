/*
 * Carries out a program's raw port reads and writes on the simulated printer ports. Each access is
 * counted first, then checked against the bitmap that ioperm fills, then offered to the ports in
 * table order, where the first that decodes the address takes it. A refused access is therefore
 * still counted but reaches no port. An address that nothing decodes reads 0xFF, and a write to it
 * is dropped.
 */
#include "sim/kernel/port_instructions.h"

#include <linux/parport.h>

#include <cerrno>

#include "sim/hardware/clock.h"
#include "sim/hardware/error_log.h"
#include "sim/hardware/printer_port.h"
#include "sim/kernel/parport_pc.h"

namespace sim {

PortInstructions::PortInstructions(Machine& machine) : machine_(machine) { machine_.clock().add(&counters_); }

// The clock was given the address of a member, so it must be withdrawn before the member goes; the
// machine has to outlive this object.
PortInstructions::~PortInstructions() { machine_.clock().remove(&counters_); }

int PortInstructions::ioperm(unsigned long from, unsigned long count, int on)
{
    ++counters_.syscalls;
    // The first test catches a sum that wraps. The end is exclusive: 0xFFFF with count 1 gives
    // 0x10000 and passes, count 2 fails. A refused range changes no grant.
    if (from + count < from || from + count > granted_.size()) return -EINVAL;
    for (unsigned long a = from; a < from + count; ++a) granted_[a] = on != 0;
    return 0;
}

bool PortInstructions::permitted(const char* what, uint16_t address)
{
    if (granted_[address]) return true;
    machine_.error_log().add("%s 0x%04x without ioperm for that port: the process would be killed (SIGSEGV)",
                             what, static_cast<unsigned>(address));
    return false;
}

uint8_t PortInstructions::inb(uint16_t address)
{
    ++counters_.port_cycles;
    if (!permitted("inb", address)) return 0xFF;
    for (size_t n = 0; n < machine_.printer_ports(); ++n) {
        PrinterPort& p = machine_.printer_port(static_cast<unsigned>(n));
        if (p.base() == 0) continue;
        // Unsigned subtraction makes one comparison check both ends: for base 0x378, address 0x377
        // wraps to 0xFFFFFFFF and fails.
        if (unsigned(address) - p.base() < PrinterPort::registers) return p.read(address - p.base());
        if (p.has_ecr() && address == p.ecr_address()) return p.read_ecr();
    }
    return 0xFF;
}

void PortInstructions::outb(uint8_t value, uint16_t address)
{
    ++counters_.port_cycles;
    if (!permitted("outb", address)) return;
    for (size_t n = 0; n < machine_.printer_ports(); ++n) {
        PrinterPort& p = machine_.printer_port(static_cast<unsigned>(n));
        // Without this skip, an entry with base 0 would claim the lowest port numbers.
        if (p.base() == 0) continue;
        if (unsigned(address) - p.base() < PrinterPort::registers) {
            p.write(address - p.base(), value);
            return;
        }
        if (p.has_ecr() && address == p.ecr_address()) {
            // Mode 100 is EPP only on a chip that has it; the kernel's modes
            // line says which chips do.
            if ((value & ecr_mode_mask) == ecr_mode_epp &&
                (listed_modes(p, machine_.kernel_fifo()) & PARPORT_MODE_EPP) == 0)
                machine_.error_log().add(
                    "outb 0x%02x to the ECR at 0x%04x: mode 100 (EPP) on a port the kernel lists without EPP "
                    "(%s): set it only where EPP is listed",
                    static_cast<unsigned>(value), static_cast<unsigned>(address),
                    modes_text(listed_modes(p, machine_.kernel_fifo())).c_str());
            // The write goes through even when the mode was logged above.
            p.write_ecr(value);
            return;
        }
    }
}

}  // namespace sim
