// A stand-in for the port hardware: reads of each address answer the values
// given for it in order, then that address's rest value (0xFF unless set),
// and every access is recorded. Installed as the platform backend while it
// lives, with one port at 0x378 in the table. For the cases where the exact
// bytes on the status lines, a chip's exact answers, or a device that is
// not a Tolvar card, matter.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "tests/support/card_protocol.h"

namespace test {

class ScriptedPort final : public Backend {
public:
    ScriptedPort();
    ~ScriptedPort() override;
    ScriptedPort(const ScriptedPort&) = delete;
    ScriptedPort& operator=(const ScriptedPort&) = delete;

    void answer(uint16_t address, const std::vector<uint8_t>& values);
    void rest(uint16_t address, uint8_t value) { rest_[address] = value; }

    uint8_t in(uint16_t address) override;
    void out(uint16_t address, uint8_t value) override { accesses.push_back({true, address, value}); }
    uint16_t port_word(unsigned n) override { return n == 0 ? 0x378 : 0; }

    // Reads made of address.
    uint64_t reads_of(uint16_t address) const;
    // Writes made after the first read of address.
    uint64_t writes_after_first_read_of(uint16_t address) const;

    std::vector<Access> accesses;

private:
    std::map<uint16_t, std::deque<uint8_t>> answers_;
    std::map<uint16_t, uint8_t> rest_;
};

}  // namespace test
