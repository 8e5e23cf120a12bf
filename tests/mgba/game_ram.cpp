#include "tests/mgba/game_ram.h"

#include <algorithm>

namespace test {

namespace {

constexpr size_t bank_size = 0x2000;

void open_ram(sim::CartridgeBus& cart, GameRam kind)
{
    cart.write(0x0000, 0x0A);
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

}  // namespace test
