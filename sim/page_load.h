// The page buffer of a flash chip that takes a page's bytes first and
// programs them when loading stops. The load's page is the one of its first
// byte; every later byte of the load must lie in that page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/state_text.h"

namespace sim {

template <uint32_t page_size, uint32_t pages>
struct PageLoad {
    bool active = false;
    uint32_t page = 0;
    std::array<uint8_t, page_size> buffer{};
    std::array<bool, page_size> loaded{};

    static constexpr uint32_t page_of(uint32_t address) { return (address / page_size) % pages; }

    void start(uint32_t address, uint8_t value)
    {
        active = true;
        page = page_of(address);
        loaded.fill(false);
        put(address, value);
    }
    bool holds(uint32_t address) const { return page_of(address) == page; }
    void put(uint32_t address, uint8_t value)
    {
        buffer[address % page_size] = value;
        loaded[address % page_size] = true;
    }
    uint32_t first_address() const { return page * page_size; }
    uint32_t last_address() const { return page * page_size + page_size - 1; }

    void save(StateWriter& w, const std::string& prefix) const
    {
        w.put(prefix + "loading", active);
        w.put(prefix + "page", page);
        w.put_bytes(prefix + "buffer", buffer);
        w.put_bits(prefix + "loaded", loaded);
    }
    void load(StateReader& r, const std::string& prefix)
    {
        r.get(prefix + "loading", active);
        r.get(prefix + "page", page);
        page %= pages;
        r.get_bytes(prefix + "buffer", buffer);
        r.get_bits(prefix + "loaded", loaded);
    }
};

}  // namespace sim
