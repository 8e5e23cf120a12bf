// What the port accesses of a run cost in time on each way to a port, and
// what the flash chip adds with its own programming: the benchmark's cost
// model, which the tool also uses to say how long a long command will take.
#pragma once

#include <cstdint>

#include "cost/protocol_model.h"

namespace model {

// A port cycle on a real port, and a system call into the kernel's driver.
inline constexpr double port_cycle_s = 1e-6;
inline constexpr double syscall_s = 0.5e-6;

// The flash chips' own busy times: a 16-Mbit half page of 128 bytes, and a
// 4-Mbit page of 256 bytes (5 to 10 ms, taken in the middle). The 16-Mbit
// chip erase has no time given here: the chip decides it.
inline constexpr double mx16_half_page_s = 0.9e-3;
inline constexpr double win4_page_s = 7.5e-3;

enum class Way : uint8_t {
    direct,  // a bench taking the accesses itself, as fast as the host runs
    raw,     // raw port I/O: one port cycle per access
    ppdev,   // the kernel's ppdev driver: a system call and a port cycle per access
};

// The port cycles of a one-byte EPP read() or write() through ppdev, the
// kernel's own included: the cycle, the status check and the interrupt
// enable after it on a pure EPP chip; on an ECP+EPP chip six more, the ECR
// read and written round the call, control 0x04 and the data direction.
// A block call makes its cycles with the same overhead.
inline constexpr unsigned epp_call_cycles_epp = 3;
inline constexpr unsigned epp_call_cycles_ecp_epp = 9;
// Without EPP hardware the kernel makes the handshake in software: each
// byte the data, the strobe, a status poll, the strobe back and a second
// poll (a peripheral that answers at once), and 3 cycles round the call.
inline constexpr unsigned epp_call_cycles_software = 8;
inline constexpr unsigned epp_byte_cycles_software = 5;

struct Port {
    Way way = Way::raw;
    uint64_t pace_ns = 0;  // the least time between two accesses; 0: none
    // Through ppdev: the cycles of a one-byte EPP call (above).
    unsigned epp_call_cycles = epp_call_cycles_epp;
    // The cycles of each byte of a block call: 1 with EPP hardware.
    unsigned epp_byte_cycles = 1;
};

// The time one access takes on port; 0 for the direct way without pacing,
// which stands for no port at all.
double access_seconds(const Port& port);

// What the chip spends programming image_bytes written to it.
double program_seconds(Chip chip, uint32_t image_bytes);

// The time of expect's accesses on port, with its fixed delays. Through
// ppdev each access is one system call and one port cycle, but those of EPP
// mode's calls (Calls), which cost their calls' cycles, and those the
// driver leaves out, which cost nothing.
double port_seconds(const Expect& expect, const Port& port);

}  // namespace model
