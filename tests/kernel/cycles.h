// The port cycles of a run, as a bench writes them (KFL14_SIM_CYCLES, the
// pass-through library's KFL14_RIG_CYCLES): one line each, "0x37a w 0c".
// And QEMU's view of a run's cycles: which of a guest's accesses its
// pass-through printer port passes on to the host, and as what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rig {

struct Cycle {
    uint16_t address;
    bool write;
    uint8_t value;
    bool operator==(const Cycle&) const = default;
};

std::string cycle_text(const Cycle& cycle);
// The cycles of the text; a line of another form is a test failure.
std::vector<Cycle> parse_cycles(const std::string& text);

// What QEMU keeps of the port at base: the last data and control values
// the guest wrote. A data or control write equal to them is not passed on.
struct QemuPort {
    uint16_t base = 0x378;
    uint8_t data = 0x00;
    uint8_t control = 0x0C;  // bits 0-5 as the guest last wrote them
};

// The cycles as they reach the host through QEMU from a guest whose port
// made these: control reads and status writes stay in QEMU, repeated data
// and control writes are dropped. Status bit 0 is QEMU's own time-out flag,
// so the status bytes are compared without it, and control only in the
// bits the guest's writes carry (0-5).
std::vector<Cycle> qemu_view(const std::vector<Cycle>& cycles, QemuPort& port);
// The same masking applied to the cycles that did reach the host.
std::vector<Cycle> comparable(const std::vector<Cycle>& cycles, uint16_t base);

// The guest marks the start and the end of each run with data writes of
// 0x00, 'K', 'F', 'L' and a number, through /dev/port. The index of the
// cycle that writes the number, from `from` on; nullopt when there is none.
std::optional<size_t> find_mark(const std::vector<Cycle>& cycles, uint16_t base, uint8_t number,
                                size_t from = 0);
// The writes of a mark, as the guest makes them.
std::vector<Cycle> mark_writes(uint16_t base, uint8_t number);

// "" when equal; else the first differing cycle: its index and both
// cycles (or the end of the shorter list).
std::string first_difference(const std::vector<Cycle>& kernel, const std::vector<Cycle>& model);

}  // namespace rig
