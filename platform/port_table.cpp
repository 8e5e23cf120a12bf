#include "platform/port_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <fstream>
#include <system_error>

namespace {

// A port's five registers run from base to base + 4.
constexpr unsigned long highest_base = 0xFFFB;

bool parse_port_number(const std::string& name, unsigned& number)
{
    constexpr std::string_view prefix = "parport";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    errno = 0;
    unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (errno != 0 || value > 0xFFFF) return false;
    number = static_cast<unsigned>(value);
    return true;
}

// base-addr holds the base and the ECP high base in decimal: "888\t1912".
bool read_base(const std::filesystem::path& file, uint16_t& base)
{
    std::ifstream in(file);
    unsigned long value = 0;
    if (!(in >> value)) return false;
    if (value == 0 || value > highest_base) return false;
    base = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

std::vector<KernelPort> read_kernel_ports(const std::string& dir)
{
    std::vector<KernelPort> ports;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return ports;
    for (const auto& entry : it) {
        unsigned number = 0;
        uint16_t base = 0;
        if (!parse_port_number(entry.path().filename().string(), number)) continue;
        if (!read_base(entry.path() / "base-addr", base)) continue;
        ports.push_back({number, base});
    }
    std::sort(ports.begin(), ports.end(),
              [](const KernelPort& a, const KernelPort& b) { return a.number < b.number; });
    return ports;
}

bool parse_port_list(const std::string& text, std::vector<uint16_t>& bases, std::string& error)
{
    auto fail = [&](const std::string& why) {
        error = "KFL14_PORTS=" + text + ": " + why +
                ": give one or two hexadecimal base addresses, for example KFL14_PORTS=0x378 or "
                "KFL14_PORTS=0x378,0x278";
        return false;
    };
    std::vector<uint16_t> found;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string digits = item;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits = digits.substr(2);
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return fail("\"" + item + "\" is not a hexadecimal address");
        size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        digits = digits.substr(first);
        unsigned long value = digits.size() > 4 ? highest_base + 1 : std::strtoul(digits.c_str(), nullptr, 16);
        if (value == 0 || value > highest_base)
            return fail("\"" + item + "\" is not a port base between 0x1 and 0xfffb");
        found.push_back(static_cast<uint16_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (found.size() > 2) return fail("the printer-port table holds two ports at most");
    if (found.size() == 2 && (found[0] > found[1] ? found[0] - found[1] : found[1] - found[0]) < 5)
        return fail("the two ports' registers overlap");
    bases = found;
    return true;
}
