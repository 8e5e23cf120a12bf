// The simulated bench's ports as kfl14 reaches real ports: the platform's
// own ppdev and raw I/O code over models of the kernel's ppdev driver and
// of the processor's port instructions (sim/kernel_ppdev.h,
// sim/port_instructions.h). The kernel lists the machine's ports with the
// ECP high base and the modes of their chips.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "sim/machine.h"

// io is "ppdev" or "raw", as KFL14_IO gives it. The backend's accesses are
// the logical ones; it does not count them (the bench's backend does).
// Closing it releases the ports as the real code does, then logs as misuse
// an ECR that the run did not give back as it found it. On failure returns
// nullptr and sets error to one line naming the problem and the fix.
std::unique_ptr<Backend> open_sim_kernel(sim::Machine& machine, const std::string& io, std::string& error);
