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
    bool operator==(const KernelPort&) const = default;
};

inline constexpr const char* kernel_port_dir = "/proc/sys/dev/parport";

// The ports listed under dir, in the kernel's order (by number). A port
// without an I/O base (USB adapters report 0) or whose five registers do
// not fit below 0x10000 is left out. A missing dir is an empty list.
std::vector<KernelPort> read_kernel_ports(const std::string& dir);

// Parses a KFL14_PORTS value: one or two hexadecimal base addresses, with
// or without 0x, separated by a comma ("0x378", "0x378,0x278"). On success
// fills bases and returns true; otherwise sets error to one line naming
// the problem and the fix.
bool parse_port_list(const std::string& text, std::vector<uint16_t>& bases, std::string& error);
