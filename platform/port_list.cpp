/*
 * Turns the kernel's port entries into text for the user, and device names in KFL14_PORTS into the
 * addresses parse_port_list reads. Both start from the KernelPort entries of port_table.cpp; the
 * listing adds the modes, the holder and the access rights, read from files at the time of the
 * call.
 */
#include "platform/port_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/port_table.h"

namespace {

// A missing or unreadable file gives an empty string, which the callers show as "none" for the
// holder and "unknown" for the modes.
std::string first_line(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string access_of(const std::string& device)
{
    if (::access(device.c_str(), R_OK | W_OK) == 0) return "this user may open it";
    return std::string("this user may not open it (") + std::strerror(errno) + ")";
}

constexpr const char device_prefix[] = "/dev/parport";

// The N of "/dev/parportN"; false for anything else.
bool device_number(const std::string& item, unsigned long& number)
{
    // sizeof counts the terminating zero, hence the 1 taken off: the prefix is 12 characters.
    const size_t prefix = sizeof device_prefix - 1;
    // One to four characters may follow the prefix, so number stays at 9999 or less and cannot
    // overflow.
    if (item.compare(0, prefix, device_prefix) != 0 || item.size() == prefix || item.size() > prefix + 4)
        return false;
    number = 0;
    for (size_t k = prefix; k < item.size(); ++k) {
        if (item[k] < '0' || item[k] > '9') return false;
        number = number * 10 + static_cast<unsigned long>(item[k] - '0');
    }
    return true;
}

}  // namespace

bool resolve_port_devices(const std::string& text, const std::vector<KernelPort>& kernel,
                          std::string& resolved, std::string& error)
{
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned long number = 0;
        // Items that are not devices, even empty or malformed ones, pass through as they are;
        // parse_port_list judges them. With parport0 at 0x378 and 0x778, "/dev/parport0,0x278"
        // becomes "0x378:0x778,0x278".
        if (!device_number(item, number)) {
            out += item;
        } else {
            const KernelPort* found = nullptr;
            for (const KernelPort& k : kernel)
                if (k.number == number) found = &k;
            if (found == nullptr) {
                error = "KFL14_PORTS=" + text + ": the kernel lists no port " + item +
                        " with an I/O base: `kfl14 --list-ports` shows the ports it lists";
                return false;
            }
            // The longest text, "0xffff:0xffff", needs 14 bytes with its terminator.
            char base[24];
            if (found->ecp_base != 0)
                std::snprintf(base, sizeof base, "0x%x:0x%x", found->base, found->ecp_base);
            else
                std::snprintf(base, sizeof base, "0x%x", found->base);
            out += base;
        }
        if (comma == std::string::npos) break;
        out += ',';
        start = comma + 1;
    }
    // Set only once each item is resolved, so a failure leaves the caller's string untouched.
    resolved = out;
    return true;
}

std::vector<ListedPort> list_kernel_ports(const std::string& dir, const std::string& dev_dir)
{
    std::vector<ListedPort> ports;
    std::vector<KernelPort> kernel = read_kernel_ports(dir);
    // Entries that read_kernel_ports skips, such as a port without a usable base, do not appear in
    // the listing.
    for (const KernelPort& k : kernel) {
        ListedPort port;
        port.name = "parport" + std::to_string(k.number);
        port.base = k.base;
        port.ecp_base = k.ecp_base;
        const std::filesystem::path home = std::filesystem::path(dir) / port.name;
        port.modes = first_line(home / "modes");
        port.holder = first_line(home / "devices" / "active");
        if (port.holder.empty()) port.holder = "none";
        port.device = dev_dir + "/" + port.name;
        port.access = access_of(port.device);
        ports.push_back(port);
    }
    return ports;
}

void print_port_list(const std::vector<ListedPort>& ports, const std::string& source)
{
    std::printf("parallel ports listed by %s:\n", source.c_str());
    if (ports.empty()) {
        std::printf(
            "none: load the drivers with `sudo modprobe parport_pc ppdev` and enable the port in the "
            "BIOS set-up\n");
        return;
    }
    for (const ListedPort& p : ports) {
        char ecp[16] = "none";
        // The buffer holds "none" until a nonzero ECP base overwrites it.
        if (p.ecp_base != 0) std::snprintf(ecp, sizeof ecp, "0x%03x", p.ecp_base);
        std::printf("%s: base 0x%03x, ECP base %s, modes %s, held by %s, %s: %s\n", p.name.c_str(), p.base,
                    ecp, p.modes.empty() ? "unknown" : p.modes.c_str(), p.holder.c_str(), p.device.c_str(),
                    p.access.c_str());
    }
}
