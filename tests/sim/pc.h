// The PC's side of the tests: port accesses made as the printer-port
// hardware (EPP) or software driving its lines (SPP) would make them, and
// cartridge cycles built from them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/machine.h"

namespace simtest {

enum class Link { spp, epp };

class Pc {
public:
    Pc(sim::Machine& machine, Link link, uint16_t base = 0x378) : m_(machine), link_(link), base_(base) {}

    // Raw registers.
    void data(uint8_t v) { m_.out(base_, v); }
    void control(uint8_t v) { m_.out(static_cast<uint16_t>(base_ + 2), v); }
    uint8_t status() { return m_.in(static_cast<uint16_t>(base_ + 1)); }
    void clear_timeout() { m_.out(static_cast<uint16_t>(base_ + 1), 0x01); }

    // One card cycle each.
    void select(uint8_t index)
    {
        if (link_ == Link::epp) {
            m_.out(static_cast<uint16_t>(base_ + 3), index);
            return;
        }
        control(0x01);
        data(index);
        control(0x09);
        control(0x01);
    }
    void write(uint8_t value)
    {
        if (link_ == Link::epp) {
            m_.out(static_cast<uint16_t>(base_ + 4), value);
            return;
        }
        data(value);
        control(0x03);
        control(0x01);
    }
    uint8_t read()
    {
        control(0x00);
        if (link_ == Link::epp) return m_.in(static_cast<uint16_t>(base_ + 4));
        control(0x02);
        uint8_t low = status();
        control(0x06);
        uint8_t high = status();
        control(0x00);
        return static_cast<uint8_t>(((low >> 3) & 0x0F) | ((high << 1) & 0xF0));
    }

    void set(uint8_t index, uint8_t value)
    {
        select(index);
        write(value);
    }
    uint8_t get(uint8_t index)
    {
        select(index);
        return read();
    }
    void address(uint16_t a)
    {
        set(0, static_cast<uint8_t>(a));
        set(1, static_cast<uint8_t>(a >> 8));
    }

    // Cartridge cycles in normal mode, and the flash write cycle.
    uint8_t cart_read(uint16_t a)
    {
        set(2, 0x80);
        address(a);
        select(3);
        return read();
    }
    void cart_write(uint16_t a, uint8_t v)
    {
        set(2, 0x80);
        address(a);
        set(3, v);
    }
    void flash_cycle(uint16_t a, uint8_t v)
    {
        set(2, 0x82);
        address(a);
        set(3, v);
        set(2, 0x80);
    }

    // The flash chip by flash byte address, through the flash cartridge's
    // mapper: bank 0 in the lower window, any other in the upper one.
    static uint16_t window(uint32_t flash_address)
    {
        uint32_t bank = flash_address >> 14;
        return static_cast<uint16_t>((bank == 0 ? 0x0000 : 0x4000) | (flash_address & 0x3FFF));
    }
    void flash_write(uint32_t flash_address, uint8_t v)
    {
        cart_write(0x2000, static_cast<uint8_t>(flash_address >> 14));
        flash_cycle(window(flash_address), v);
    }
    uint8_t flash_read(uint32_t flash_address)
    {
        cart_write(0x2000, static_cast<uint8_t>(flash_address >> 14));
        return cart_read(window(flash_address));
    }
    // Reads again at the address the card holds (register 3 selected).
    uint8_t again() { return read(); }

private:
    sim::Machine& m_;
    Link link_;
    uint16_t base_;
};

// A machine with its own storage.
struct Rig {
    explicit Rig(const sim::Config& c, uint8_t rom_fill = 0xFF)
        : config(c), rom(c.rom_size, rom_fill), sram(c.sram_size, 0x00),
          machine(std::make_unique<sim::Machine>(config, rom, sram))
    {
    }
    sim::Config config;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> sram;
    std::unique_ptr<sim::Machine> machine;
    sim::Machine& m() { return *machine; }
};

}  // namespace simtest
