// The flash chips' command cycles: each byte of a command sequence at the
// unlock address its place calls for (5555, 2AAA, 5555, ...). The Winbond
// chip decodes byte addresses; the Macronix chip decodes word addresses, so
// its 5555 and 2AAA are the bytes at AAAA and 5554.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "sim/hardware/config.h"
#include "tests/support/card_protocol.h"

namespace test {

using FlashCycles = std::vector<std::pair<uint32_t, uint8_t>>;  // flash byte address, data

FlashCycles flash_commands(sim::Flash flash, std::initializer_list<uint8_t> bytes);

// Each cycle as a flash write cycle through the flash cartridge's mapper.
void send(Pc& pc, const FlashCycles& cycles);

}  // namespace test
