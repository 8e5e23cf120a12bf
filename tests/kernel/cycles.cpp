/*
 * Turns recorded port cycles into lists that can be compared, and reports where two lists part.
 * Text is parsed into cycles; one list then goes through qemu_view, which drops what QEMU would
 * not pass on, and the other through comparable. Both apply the same masking, so first_difference
 * sees only differences that count. Marks are sought as runs of adjacent data writes, which
 * masking leaves unchanged.
 */
#include "tests/kernel/cycles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace rig {

namespace {

constexpr uint8_t status_timeout = 0x01;
constexpr uint8_t control_bits = 0x3F;

bool is_status(const Cycle& c, uint16_t base) { return c.address == base + 1; }
bool is_control(const Cycle& c, uint16_t base) { return c.address == base + 2; }

Cycle masked(Cycle c, uint16_t base)
{
    if (is_status(c, base) && !c.write) c.value &= static_cast<uint8_t>(~status_timeout);
    if (is_control(c, base)) c.value &= control_bits;
    return c;
}

}  // namespace

std::string cycle_text(const Cycle& cycle)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%03x %c %02x", static_cast<unsigned>(cycle.address),
                  cycle.write ? 'w' : 'r', static_cast<unsigned>(cycle.value));
    return text;
}

std::vector<Cycle> parse_cycles(const std::string& text)
{
    std::vector<Cycle> cycles;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned address = 0;
        unsigned value = 0;
        char op = 0;
        // The range check comes before the casts below, which would otherwise cut 0x1037a down to
        // 0x037a unnoticed. An empty line fails here too, and the cycles parsed so far are
        // returned.
        if (std::sscanf(line.c_str(), "0x%x %c %x", &address, &op, &value) != 3 || (op != 'r' && op != 'w') ||
            address > 0xFFFF || value > 0xFF) {
            ADD_FAILURE() << "a cycle line of another form: \"" << line << "\"";
            return cycles;
        }
        cycles.push_back({static_cast<uint16_t>(address), op == 'w', static_cast<uint8_t>(value)});
    }
    return cycles;
}

std::vector<Cycle> qemu_view(const std::vector<Cycle>& cycles, QemuPort& port)
{
    std::vector<Cycle> passed;
    for (const Cycle& c : cycles) {
        if (is_control(c, port.base) && !c.write) continue;
        if (is_status(c, port.base) && c.write) continue;
        // The port is the caller's, so the last values carry over into a later call with the same
        // port. Data reads pass through and leave it unchanged.
        if (c.address == port.base && c.write) {
            if (c.value == port.data) continue;
            port.data = c.value;
        }
        if (is_control(c, port.base) && c.write) {
            // Compared after masking: with 0x0C held, a write of 0xCC is dropped, as it differs
            // only in bits 6-7.
            const auto value = static_cast<uint8_t>(c.value & control_bits);
            if (value == port.control) continue;
            port.control = value;
        }
        passed.push_back(masked(c, port.base));
    }
    return passed;
}

std::vector<Cycle> comparable(const std::vector<Cycle>& cycles, uint16_t base)
{
    std::vector<Cycle> result;
    result.reserve(cycles.size());
    for (const Cycle& c : cycles) result.push_back(masked(c, base));
    return result;
}

// A number equal to 'L' would be dropped by qemu_view as a repeated write, and find_mark would
// then miss the mark.
std::vector<Cycle> mark_writes(uint16_t base, uint8_t number)
{
    std::vector<Cycle> writes;
    for (const uint8_t value : {uint8_t{0x00}, uint8_t{'K'}, uint8_t{'F'}, uint8_t{'L'}, number})
        writes.push_back({base, true, value});
    return writes;
}

std::optional<size_t> find_mark(const std::vector<Cycle>& cycles, uint16_t base, uint8_t number, size_t from)
{
    const std::vector<Cycle> mark = mark_writes(base, number);
    // The 0x00 is dropped where the data register held it already.
    for (size_t n = from; n + 4 <= cycles.size(); ++n)
        if (std::equal(mark.begin() + 1, mark.end(), cycles.begin() + static_cast<std::ptrdiff_t>(n)))
            return n + 3;
    return std::nullopt;
}

std::string first_difference(const std::vector<Cycle>& kernel, const std::vector<Cycle>& model)
{
    // Runs to the longer list's length, so a missing tail is reported as a difference too.
    for (size_t n = 0; n < kernel.size() || n < model.size(); ++n) {
        const std::string k = n < kernel.size() ? cycle_text(kernel[n]) : "(the end)";
        const std::string m = n < model.size() ? cycle_text(model[n]) : "(the end)";
        if (k != m)
            return "cycle " + std::to_string(n) + " of " + std::to_string(kernel.size()) +
                   " from the kernel, " + std::to_string(model.size()) + " from the model: the kernel's " +
                   k + ", the model's " + m;
    }
    return "";
}

}  // namespace rig
