/*
 * Replaces the port hardware with prepared answers and logs the traffic. The object registers its
 * own address with the platform for its lifetime, answer() and rest() prepare what in() returns,
 * and the counting methods walk the shared access log in order.
 */
#include "tests/support/scripted_port.h"

#include "platform/platform.h"

namespace test {

ScriptedPort::ScriptedPort() { platform_use(this); }

ScriptedPort::~ScriptedPort() { platform_use(nullptr); }

void ScriptedPort::answer(uint16_t address, const std::vector<uint8_t>& values)
{
    // Repeated calls for an address append to its queue rather than replace it.
    std::deque<uint8_t>& queue = answers_[address];
    queue.insert(queue.end(), values.begin(), values.end());
}

uint8_t ScriptedPort::in(uint16_t address)
{
    // Later lookups win: 0xFF, then the rest value, then a queued answer, which is used up.
    uint8_t value = 0xFF;
    if (auto r = rest_.find(address); r != rest_.end()) value = r->second;
    if (auto it = answers_.find(address); it != answers_.end() && !it->second.empty()) {
        value = it->second.front();
        it->second.pop_front();
    }
    accesses.push_back({false, address, value});
    return value;
}

uint64_t ScriptedPort::reads_of(uint16_t address) const
{
    uint64_t n = 0;
    for (const Access& a : accesses)
        if (!a.write && a.address == address) ++n;
    return n;
}

uint64_t ScriptedPort::writes_after_first_read_of(uint16_t address) const
{
    uint64_t n = 0;
    bool read = false;
    // For write, read, write, write the result is 2.
    for (const Access& a : accesses) {
        if (!a.write && a.address == address) read = true;
        if (a.write && read) ++n;
    }
    return n;
}

}  // namespace test
