// What kfl14 --list-ports shows of a machine's parallel ports: the kernel's
// list with each port's modes, holder and device. Reading it touches no
// port register.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListedPort {
    std::string name;       // "parport0"
    uint16_t base = 0;      // 0: the port has no I/O base (a USB adapter)
    uint16_t ecp_base = 0;  // 0: none
    std::string modes;      // as the kernel writes them: "PCSPP,TRISTATE,EPP"
    std::string holder;     // the driver that holds the port now; "none"
    std::string device;     // "/dev/parport0"
    std::string access;     // whether this user may open the device, and why not
};

// The ports under dir (/proc/sys/dev/parport) in the kernel's order, their
// devices in dev_dir. A missing dir is an empty list.
std::vector<ListedPort> list_kernel_ports(const std::string& dir, const std::string& dev_dir);

struct KernelPort;

// Replaces each "/dev/parportN" of a KFL14_PORTS value by the base of the
// kernel's parportN and its ECP high base ("0x378:0x778"), leaving the
// other items as they are, for parse_port_list. False, with error set to
// one line naming the fix, for a device the kernel does not list.
bool resolve_port_devices(const std::string& text, const std::vector<KernelPort>& kernel,
                          std::string& resolved, std::string& error);

// The listing on standard output: a line naming where it came from, then
// one line per port, or one saying that there is none and what to do.
void print_port_list(const std::vector<ListedPort>& ports, const std::string& source);
