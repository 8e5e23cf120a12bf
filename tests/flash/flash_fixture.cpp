/*
 * Turns recorded port accesses into cartridge cycles and picks out the kinds a flash test
 * compares. decode runs first and tags each cycle with the ROM bank in force; the filters work on
 * its result and keep its order.
 */
#include "tests/flash/flash_fixture.h"

#include <cstdio>

namespace flash_test {

std::ostream& operator<<(std::ostream& os, const Cycle& c)
{
    char text[48];
    std::snprintf(text, sizeof text, "{bank %u, 0x%04x <- 0x%02x}", c.rom_bank, c.address, c.value);
    return os << text;
}

// The ROM bank register (0x2000-0x3FFF) takes ordinary writes only: in the
// flash modes (bit 1 set) a write there is a flash command cycle.
std::vector<CartOp> decode(const std::vector<test::Access>& accesses, CardState* end)
{
    std::vector<CartOp> ops;
    // Each call starts from bank 0, whatever an earlier recording selected.
    uint8_t rom_bank = 0;
    for (const test::CardOp& op : test::decode_card(accesses, base_port, end)) {
        if (op.kind == test::CardOp::reg_write) continue;
        bool write = op.kind == test::CardOp::cart_write;
        // Updating before the push gives a bank select its own new value: writing 5 to 0x2000 is
        // recorded with rom_bank 5.
        if (write && !(op.mode & 0x02) && op.address >= 0x2000 && op.address < 0x4000) rom_bank = op.value;
        ops.push_back({write, op.address, op.value, op.mode, rom_bank});
    }
    return ops;
}

// Writes in other modes with bit 1 set appear neither here nor in mapper_writes.
std::vector<Cycle> flash_cycles(const std::vector<CartOp>& ops)
{
    std::vector<Cycle> cycles;
    for (const CartOp& op : ops)
        if (op.write && op.mode == 0x82) cycles.push_back({op.rom_bank, op.address, op.value});
    return cycles;
}

std::vector<std::pair<uint16_t, uint8_t>> mapper_writes(const std::vector<CartOp>& ops)
{
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const CartOp& op : ops)
        if (op.write && !(op.mode & 0x02)) writes.emplace_back(op.address, op.value);
    return writes;
}

std::vector<uint16_t> read_addresses(const std::vector<CartOp>& ops)
{
    std::vector<uint16_t> addresses;
    for (const CartOp& op : ops)
        if (!op.write) addresses.push_back(op.address);
    return addresses;
}

void fill_banked_pattern(std::vector<uint8_t>& rom)
{
    // At a fixed offset, one bank more adds 0x25 + 0x40 = 0x65, which is odd, so 256 banks pass
    // before a byte repeats.
    for (size_t k = 0; k < rom.size(); ++k)
        rom[k] = static_cast<uint8_t>((k >> 14) * 0x25 + (k & 0xFF) * 3 + (k >> 8));
}

}  // namespace flash_test
