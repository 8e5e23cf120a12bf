// A stand-in for the port hardware that answers reads from per-address
// lists and records every access. For the cases where the exact bytes on
// the status lines, or a device that is not a Tolvar card, matter.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "tests/support/sim_fixture.h"

namespace test {

class ScriptBackend final : public Backend {
public:
    ScriptBackend() { platform_use(this); }
    ~ScriptBackend() override { platform_use(nullptr); }

    // Reads of address answer these values in order, then 0xFF.
    void answer(uint16_t address, std::vector<uint8_t> values)
    {
        auto& queue = answers_[address];
        queue.insert(queue.end(), values.begin(), values.end());
    }

    uint8_t in(uint16_t address) override
    {
        uint8_t value = 0xFF;
        auto it = answers_.find(address);
        if (it != answers_.end() && !it->second.empty()) {
            value = it->second.front();
            it->second.pop_front();
        }
        accesses.push_back({false, address, value});
        return value;
    }
    void out(uint16_t address, uint8_t value) override { accesses.push_back({true, address, value}); }
    uint16_t port_word(unsigned n) override { return n == 0 ? 0x378 : 0; }

    std::vector<Access> accesses;

private:
    std::map<uint16_t, std::deque<uint8_t>> answers_;
};

}  // namespace test
