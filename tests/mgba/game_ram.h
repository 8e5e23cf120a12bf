// A cartridge's save RAM as a game reaches it: the RAM enabled, the banks
// switched one by one through the mapper, every byte of the window read or
// written. For a second model of the cartridge (mGBA's), so that a save is
// checked through a mapper that is not ours.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/hardware/cartridge_bus.h"

namespace test {

// How the game switches the RAM's banks.
enum class GameRam {
    banked,  // MBC3, MBC5, the Pocket Camera: the bank number at 0x4000
    mbc1,    // MBC1: banking mode 1 at 0x6000, then the bank at 0x4000
    mbc2,    // MBC2: 512 cells of 4 bits at 0xA000-0xA1FF, one byte each here
};

// size bytes of RAM (MBC2: 512 cells), bank after bank.
std::vector<uint8_t> game_read_ram(sim::CartridgeBus& cart, GameRam kind, size_t size);
void game_write_ram(sim::CartridgeBus& cart, GameRam kind, std::span<const uint8_t> data);

// The MBC7's EEPROM (a 93LC56, 128 words of 16 bits) as a game drives it:
// both enables (0x0A at 0x0000, 0x40 at 0x4000), then its lines at 0xA080
// (bit 7 chip select, bit 6 clock, bit 1 data in, bit 0 data out): a start
// bit, a 2-bit opcode, 8 address bits (the first unused), data most
// significant bit first. Words in address order.
std::vector<uint16_t> game_read_eeprom(sim::CartridgeBus& cart);
// EWEN, WRITE of every word (waiting for data out to read 1 after each),
// EWDS. False when a write never finished.
bool game_write_eeprom(sim::CartridgeBus& cart, std::span<const uint16_t> words);

}  // namespace test
