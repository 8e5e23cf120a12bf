// The page buffer of a flash chip that takes a page's bytes first and
// programs them when loading stops. The load's page is the one of its first
// byte; every later byte of the load must lie in that page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "sim/hardware/archive.h"

namespace sim {

class PageLoad {
public:
    static constexpr uint32_t largest_page = 256;

    // page_size at most largest_page; pages: the pages of the chip.
    PageLoad(uint32_t page_size, uint32_t pages) : page_size_(page_size), pages_(pages) {}

    bool active() const { return active_; }
    uint32_t page() const { return page_; }
    uint32_t page_of(uint32_t address) const { return address / page_size_ % pages_; }
    bool holds(uint32_t address) const { return page_of(address) == page_; }
    uint32_t first_address() const { return page_ * page_size_; }
    uint32_t last_address() const { return page_ * page_size_ + page_size_ - 1; }
    // The page's bytes by offset, and which of them the load gave.
    std::span<const uint8_t> bytes() const { return std::span(buffer_).first(page_size_); }
    std::span<const bool> loaded() const { return std::span(loaded_).first(page_size_); }

    void start(uint32_t address, uint8_t value)
    {
        active_ = true;
        page_ = page_of(address);
        loaded_.fill(false);
        put(address, value);
    }
    void put(uint32_t address, uint8_t value)
    {
        buffer_[address % page_size_] = value;
        loaded_[address % page_size_] = true;
    }
    // Loading stops.
    void stop() { active_ = false; }

    void state(Archive& a, const std::string& prefix)
    {
        a.flag(prefix + "loading", active_);
        a.number(prefix + "page", page_);
        page_ %= pages_;
        a.bytes(prefix + "buffer", std::span(buffer_).first(page_size_));
        a.bits(prefix + "loaded", std::span(loaded_).first(page_size_));
    }

private:
    uint32_t page_size_;
    uint32_t pages_;
    bool active_ = false;
    uint32_t page_ = 0;
    std::array<uint8_t, largest_page> buffer_{};
    std::array<bool, largest_page> loaded_{};
};

}  // namespace sim
