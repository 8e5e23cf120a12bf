/*
 * Reads and writes a cartridge's whole save memory through bus accesses alone. The RAM pair
 * enables the RAM, walks the 8 KB window at 0xA000 bank by bank, and writes 0x00 to 0x0000 at the
 * end. The EEPROM pair drives a serial chip bit by bit through one register: each instruction is
 * sent by command, followed by its data bits, and closed by deselect before the next one starts.
 */
#include "tests/mgba/game_ram.h"

#include <algorithm>

namespace test {

namespace {

constexpr size_t bank_size = 0x2000;

void open_ram(sim::CartridgeBus& cart, GameRam kind)
{
    cart.write(0x0000, 0x0A);
    // In mode 0 an MBC1 keeps RAM bank 0 in the window whatever is written to 0x4000, so every
    // bank would read as the first.
    if (kind == GameRam::mbc1) cart.write(0x6000, 0x01);
}

void select(sim::CartridgeBus& cart, size_t bank) { cart.write(0x4000, static_cast<uint8_t>(bank)); }

}  // namespace

std::vector<uint8_t> game_read_ram(sim::CartridgeBus& cart, GameRam kind, size_t size)
{
    std::vector<uint8_t> ram(size);
    open_ram(cart, kind);
    if (kind == GameRam::mbc2) {
        for (size_t n = 0; n < size; ++n)
            ram[n] = static_cast<uint8_t>(cart.read(static_cast<uint16_t>(0xA000 + n)) & 0x0F);
    } else {
        for (size_t base = 0; base < size; base += bank_size) {
            select(cart, base / bank_size);
            // The last bank may be partial: a size of 0x800 gives one pass of 0x800 reads, and
            // 0x8000 gives four full banks.
            for (size_t n = 0; n < std::min(bank_size, size - base); ++n)
                ram[base + n] = cart.read(static_cast<uint16_t>(0xA000 + n));
        }
    }
    cart.write(0x0000, 0x00);
    return ram;
}

void game_write_ram(sim::CartridgeBus& cart, GameRam kind, std::span<const uint8_t> data)
{
    open_ram(cart, kind);
    if (kind == GameRam::mbc2) {
        for (size_t n = 0; n < data.size(); ++n)
            cart.write(static_cast<uint16_t>(0xA000 + n), static_cast<uint8_t>(data[n] & 0x0F));
    } else {
        for (size_t base = 0; base < data.size(); base += bank_size) {
            select(cart, base / bank_size);
            for (size_t n = 0; n < std::min(bank_size, data.size() - base); ++n)
                cart.write(static_cast<uint16_t>(0xA000 + n), data[base + n]);
        }
    }
    cart.write(0x0000, 0x00);
}

namespace {

constexpr uint16_t eeprom_lines = 0xA080;
constexpr uint8_t chip_select = 0x80, clock_line = 0x40, data_in = 0x02;

void open_eeprom(sim::CartridgeBus& cart)
{
    cart.write(0x0000, 0x0A);
    cart.write(0x4000, 0x40);
    cart.write(eeprom_lines, 0x00);
}

// One bit in on a rising clock edge; data out as it reads after the edge.
bool clock_bit(sim::CartridgeBus& cart, bool bit)
{
    const uint8_t in = bit ? data_in : 0;
    // Data in is set while the clock is low, then held across the rising edge that samples it.
    // This write also ends the previous bit's high phase.
    cart.write(eeprom_lines, chip_select | in);
    cart.write(eeprom_lines, chip_select | clock_line | in);
    return (cart.read(eeprom_lines) & 0x01) != 0;
}

// Start bit, opcode and the 8 address bits.
void command(sim::CartridgeBus& cart, unsigned opcode, unsigned address)
{
    cart.write(eeprom_lines, chip_select);
    clock_bit(cart, true);
    for (int n = 1; n >= 0; --n) clock_bit(cart, (opcode >> n & 1) != 0);
    for (int n = 7; n >= 0; --n) clock_bit(cart, (address >> n & 1) != 0);
}

void deselect(sim::CartridgeBus& cart)
{
    cart.write(eeprom_lines, chip_select);
    cart.write(eeprom_lines, 0x00);
}

}  // namespace

std::vector<uint16_t> game_read_eeprom(sim::CartridgeBus& cart)
{
    open_eeprom(cart);
    std::vector<uint16_t> words(128);
    for (unsigned a = 0; a < words.size(); ++a) {
        command(cart, 0b10, a);
        uint16_t word = 0;
        // The result of the last address bit's clock is dropped in command, so the first bit kept
        // here is bit 15.
        for (int n = 0; n < 16; ++n)
            word = static_cast<uint16_t>(word << 1 | (clock_bit(cart, false) ? 1 : 0));
        words[a] = word;
        deselect(cart);
    }
    return words;
}

bool game_write_eeprom(sim::CartridgeBus& cart, std::span<const uint16_t> words)
{
    open_eeprom(cart);
    command(cart, 0b00, 0b11000000);  // EWEN
    deselect(cart);
    bool finished = true;
    for (unsigned a = 0; a < words.size(); ++a) {
        command(cart, 0b01, a);
        for (int n = 15; n >= 0; --n) clock_bit(cart, (words[a] >> n & 1) != 0);
        deselect(cart);
        // Chip select again: data out reads 0 while the word programs.
        cart.write(eeprom_lines, chip_select);
        int polls = 0;
        // A word ready at the first read leaves polls at 0; only a word still busy after 10000
        // reads ends with polls at 10000.
        while ((cart.read(eeprom_lines) & 0x01) == 0 && ++polls < 10000)
            cart.write(eeprom_lines, chip_select);
        // One timeout makes the result false for good, but the remaining words are still written.
        finished &= polls < 10000;
        deselect(cart);
    }
    command(cart, 0b00, 0b00000000);  // EWDS
    deselect(cart);
    return finished;
}

}  // namespace test
