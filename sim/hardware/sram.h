// The cartridge's battery-backed SRAM: 0, 2, 8, 32, 64 or 128 KB, seen as 8 KB
// banks, or the MBC2's 512 cells. A bank number beyond the chip wraps at
// its size (the cart wires only the address lines the chip has), so a
// 32 KB SRAM addressed as bank 4..15 aliases banks 0..3, and a RAM smaller
// than a bank repeats through the window. Without SRAM the window reads
// 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim {

// The SRAM chip sizes a simulated cartridge can have (the MBC2's RAM is the
// mapper's own, MapperKind::own_ram).
// Every size a header's RAM size code names: 2 KB (code 1), 8 KB (2),
// 32 KB (3), 128 KB (4) and 64 KB (5).
inline constexpr std::array<uint32_t, 6> sram_sizes{0, 2 * 1024, 8 * 1024, 32 * 1024, 64 * 1024, 128 * 1024};

class Sram {
public:
    static constexpr uint32_t bank_size = 0x2000;

    // stuck: the bank lines never switch (the sram_bank_stuck fault), so
    // every bank number shows the same bank.
    Sram(std::span<uint8_t> storage, uint32_t size, bool stuck);

    bool present() const { return size_ != 0; }
    uint32_t size() const { return size_; }
    // The storage offset at which bank `bank` starts.
    uint32_t bank_base(uint32_t bank) const
    {
        if (stuck_) bank = 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(bank) * bank_size % size_);
    }
    // Byte `offset` (0-0x1FFF) of the bank at `base`; an SRAM smaller than a
    // bank mirrors within the bank.
    uint32_t at(uint32_t base, uint32_t offset) const
    {
        uint32_t n = base + offset;
        return n < size_ ? n : n % size_;
    }
    uint8_t read(uint32_t n) const { return storage_[n]; }
    void write(uint32_t n, uint8_t value) { storage_[n] = value; }

private:
    std::span<uint8_t> storage_;
    uint32_t size_;
    bool stuck_;
};

}  // namespace sim
