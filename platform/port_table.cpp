/*
 * Builds port entries from two sources: the kernel's directory of parportN entries and the text of
 * KFL14_PORTS. Kernel entries that do not parse are skipped in silence, while a fault in the
 * user's text fails the whole list with an error. Both hold bases to the same limits, so that base
 * + 4 and the ECP high base + 2 fit in 16 bits.
 */
#include "platform/port_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace {

// A port's five registers run from base to base + 4; the ECR sits at the
// ECP high base + 2.
constexpr unsigned long highest_base = 0xFFFB;
// The ECR of the highest one is 0xFFFD + 2 = 0xFFFF, the last port address.
constexpr unsigned long highest_ecp_base = 0xFFFD;

// Names without a number, such as "default", are refused, and so is a sign, since strtoul gets
// digits only.
bool parse_port_number(const std::string& name, unsigned& number)
{
    constexpr std::string_view prefix = "parport";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // strtoul sets errno on overflow but does not clear it, so an earlier error would otherwise be
    // taken for one.
    errno = 0;
    unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (errno != 0 || value > 0xFFFF) return false;
    number = static_cast<unsigned>(value);
    return true;
}

// base-addr holds the base and the ECP high base in decimal: "888\t1912".
bool read_base(const std::filesystem::path& file, uint16_t& base, uint16_t& ecp_base)
{
    std::ifstream in(file);
    unsigned long value = 0;
    if (!(in >> value)) return false;
    if (value == 0 || value > highest_base) return false;
    base = static_cast<uint16_t>(value);
    // Signed, so that a negative number is seen as such and counts as no ECP base. A missing or
    // unusable second number does not refuse the port.
    long high = 0;
    ecp_base = (in >> high) && high > 0 && static_cast<unsigned long>(high) <= highest_ecp_base
                   ? static_cast<uint16_t>(high)
                   : 0;
    return true;
}

// modes is one line of comma-separated names: "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA".
void read_modes(const std::filesystem::path& file, KernelPort& port)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    size_t start = 0;
    // The last name ends at line.size(), which puts start one past it and ends the loop:
    // "PCSPP,EPP" has 9 characters, and start goes 0, 6, 10. A missing file gives one empty name
    // and sets no mode.
    while (start <= line.size()) {
        size_t comma = std::min(line.find(',', start), line.size());
        std::string_view name = std::string_view(line).substr(start, comma - start);
        if (name == "EPP") port.epp = true;
        if (name == "ECP") port.ecp = true;
        start = comma + 1;
    }
}

// False means the text is not hexadecimal. A number that is too long still returns true, with
// value just above limit, so that the caller's range check reports it: "0x12345" under a limit of
// 0xFFFB gives 0xFFFC.
bool parse_hex(const std::string& digits_in, unsigned long limit, unsigned long& value)
{
    std::string digits = digits_in;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return false;
    // Leading zeros do not count towards the four digits, but one digit is kept: "0000378" becomes
    // "378" and "0000" becomes "0".
    size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    digits = digits.substr(first);
    value = digits.size() > 4 ? limit + 1 : std::strtoul(digits.c_str(), nullptr, 16);
    return true;
}

}  // namespace

std::vector<KernelPort> read_kernel_ports(const std::string& dir)
{
    std::vector<KernelPort> ports;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    // A directory that cannot be opened, as when no port driver is loaded, counts as a machine
    // without ports.
    if (ec) return ports;
    for (const auto& entry : it) {
        KernelPort port{};
        if (!parse_port_number(entry.path().filename().string(), port.number)) continue;
        if (!read_base(entry.path() / "base-addr", port.base, port.ecp_base)) continue;
        read_modes(entry.path() / "modes", port);
        ports.push_back(port);
    }
    // A directory is read in no set order, and open_hw_ports takes the first two entries.
    // Comparing numbers puts parport2 before parport10.
    std::sort(ports.begin(), ports.end(),
              [](const KernelPort& a, const KernelPort& b) { return a.number < b.number; });
    return ports;
}

bool parse_port_list(const std::string& text, std::vector<NamedPort>& ports, std::string& error)
{
    auto fail = [&](const std::string& why) {
        error =
            "KFL14_PORTS=" + text + ": " + why +
            ": give one or two hexadecimal base addresses, for example KFL14_PORTS=0x378 or "
            "KFL14_PORTS=0x378,0x278, and after a colon the ECP high base of a port with one (0x378:0x778)";
        return false;
    };
    std::vector<NamedPort> found;
    size_t start = 0;
    // An empty text or a trailing comma yields an empty item, which parse_hex refuses.
    while (true) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = item.find(':');
        std::string base_text = item.substr(0, colon);
        unsigned long value = 0;
        if (!parse_hex(base_text, highest_base, value))
            return fail("\"" + base_text + "\" is not a hexadecimal address");
        if (value == 0 || value > highest_base)
            return fail("\"" + base_text + "\" is not a port base between 0x1 and 0xfffb");
        NamedPort port{static_cast<uint16_t>(value)};
        if (colon != std::string::npos) {
            std::string ecp_text = item.substr(colon + 1);
            unsigned long ecp = 0;
            if (!parse_hex(ecp_text, highest_ecp_base, ecp))
                return fail("\"" + ecp_text + "\" is not a hexadecimal address");
            if (ecp == 0 || ecp > highest_ecp_base)
                return fail("\"" + ecp_text + "\" is not an ECP high base between 0x1 and 0xfffd");
            port.ecp_base = static_cast<uint16_t>(ecp);
        }
        found.push_back(port);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The count comes first, as the overlap test below compares just one pair.
    if (found.size() > 2) return fail("the printer-port table holds two ports at most");
    // Bases less than five apart share a register: 0x378 and 0x37C both cover 0x37C, while 0x37D
    // is far enough. The same base given twice differs by 0 and fails too.
    if (found.size() == 2 &&
        (found[0].base > found[1].base ? found[0].base - found[1].base : found[1].base - found[0].base) < 5)
        return fail("the two ports' registers overlap");
    for (const NamedPort& p : found) {
        if (p.ecp_base == 0) continue;
        // Tested against each port, its own included: 0x378:0x376 puts the ECR at 0x378, the
        // port's own data register.
        unsigned ecr = p.ecp_base + 2u;
        for (const NamedPort& q : found)
            if (ecr >= q.base && ecr < q.base + 5u)
                return fail("an ECR at ECP high base + 2 lies among a port's registers");
    }
    // The caller's list is replaced only after every check has passed.
    ports = found;
    return true;
}
