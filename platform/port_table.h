// The printer-port table on Linux: the kernel's list of parallel ports, or
// the bases named in KFL14_PORTS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One port of the kernel's list: /proc/sys/dev/parport/parport<number>/.
struct KernelPort {
    unsigned number;
    uint16_t base;
    // base-addr's second number, the ECP high base (the ECR is at + 2);
    // 0 when it is missing or no port base.
    uint16_t ecp_base = 0;
    // What modes lists: the chip's EPP registers, and ECP (an ECR).
    bool epp = false;
    bool ecp = false;
    bool operator==(const KernelPort&) const = default;
};

inline constexpr const char* kernel_port_dir = "/proc/sys/dev/parport";

// The ports listed under dir, in the kernel's order (by number). A port
// without an I/O base (USB adapters report 0) or whose five registers do
// not fit below 0x10000 is left out. A missing dir is an empty list.
std::vector<KernelPort> read_kernel_ports(const std::string& dir);

// A port named in KFL14_PORTS: its base and, when given, its ECP high base.
struct NamedPort {
    uint16_t base;
    uint16_t ecp_base = 0;
    bool operator==(const NamedPort&) const = default;
};

// Parses a KFL14_PORTS value: one or two hexadecimal base addresses, with
// or without 0x, separated by a comma ("0x378", "0x378,0x278"); a base may
// be followed by a colon and its ECP high base ("0x378:0x778"). On success
// fills ports and returns true; otherwise sets error to one line naming
// the problem and the fix.
bool parse_port_list(const std::string& text, std::vector<NamedPort>& ports, std::string& error);
