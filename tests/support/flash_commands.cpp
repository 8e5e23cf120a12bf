/*
 * Pairs each command byte with the unlock address for its place and chip, then sends the pairs in
 * order as flash writes.
 */
#include "tests/support/flash_commands.h"

namespace test {

FlashCycles flash_commands(sim::Flash flash, std::initializer_list<uint8_t> bytes)
{
    const uint32_t shift = flash == sim::Flash::mx16 ? 1 : 0;
    const uint32_t unlock[] = {0x5555u << shift, 0x2AAAu << shift, 0x5555u << shift};
    FlashCycles cycles;
    // The fourth byte finds size 3, and 3 % 3 is 0: the first address again.
    for (uint8_t b : bytes) cycles.push_back({unlock[cycles.size() % 3], b});
    return cycles;
}

void send(Pc& pc, const FlashCycles& cycles)
{
    for (auto [address, value] : cycles) pc.flash_write(address, value);
}

}  // namespace test
