#include "sram/save_shape.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "link/bus.h"
#include "rom/header.h"

namespace {

constexpr uint32_t ram_code_sizes[] = {0, 2048, 8192, 32768, 131072, 65536};
constexpr uint32_t camera_ram = 131072;
constexpr uint32_t mbc2_cells = 512;
constexpr uint32_t eeprom_bytes = 256;

struct mapper_row {
    uint8_t first, last;  // cartridge types
    const char* name;
    save_kind kind;  // save_ram: by the RAM size code
    bool clock;
};

// The cartridge types by their mapper. The RAM of MBC1, MBC3, MBC5, the
// Pocket Camera and cartridges without a mapper is reached by the enable
// sequence and the bank register at 0x4000; the MBC2's cells at
// 0xA000-0xA1FF; the MBC7's EEPROM through its lines at 0xA080. MMM01,
// MBC6, TAMA5, HuC-1 and HuC-3 bank their RAM otherwise.
constexpr mapper_row mapper_rows[] = {
    {0x00, 0x00, "no mapper", save_ram, false},     {0x01, 0x03, "MBC1", save_ram, false},
    {0x05, 0x06, "MBC2", save_mbc2, false},         {0x08, 0x09, "no mapper", save_ram, false},
    {0x0B, 0x0D, "MMM01", save_unreachable, false}, {0x0F, 0x10, "MBC3 with its clock", save_ram, true},
    {0x11, 0x13, "MBC3", save_ram, false},          {0x19, 0x1E, "MBC5", save_ram, false},
    {0x20, 0x20, "MBC6", save_unreachable, false},  {0x22, 0x22, "MBC7", save_eeprom, false},
    {0xFC, 0xFC, "Pocket Camera", save_ram, false}, {0xFD, 0xFD, "TAMA5", save_unreachable, false},
    {0xFE, 0xFE, "HuC-3", save_unreachable, false}, {0xFF, 0xFF, "HuC-1", save_unreachable, false},
};

}  // namespace

uint32_t ram_code_bytes(uint8_t code) { return code < 6 ? ram_code_sizes[code] : 0xFFFFFFFFu; }

void size_words(uint32_t bytes, char* text, unsigned size)
{
    if (bytes >= 1024 && bytes % 1024 == 0)
        std::snprintf(text, size, "%lu KB", static_cast<unsigned long>(bytes / 1024));
    else
        std::snprintf(text, size, "%lu bytes", static_cast<unsigned long>(bytes));
}

bool read_cart_header()
{
    idx = 0;
    burst_read(0x01, 0x00, sizeof cart_header, true, burst_store);
    std::memcpy(cart_header, mix.buffer, sizeof cart_header);
    cart_header_read = 1;
    cart_type = cart_header[0x47];
    rom_size = cart_header[0x48];
    ram_size = cart_header[0x49];
    return std::memcmp(cart_header + 4, gb_logo, sizeof gb_logo) == 0;
}

save_shape header_save_shape()
{
    save_shape shape{.kind = save_unreachable,
                     .ram_bytes = 0,
                     .clock = false,
                     .clock_missing = false,
                     .mapper = "an unknown mapper"};
    const mapper_row* row = nullptr;
    for (const mapper_row& r : mapper_rows)
        if (cart_type >= r.first && cart_type <= r.last) row = &r;
    if (row == nullptr) return shape;
    shape.mapper = row->name;
    shape.kind = row->kind;
    switch (row->kind) {
    case save_mbc2: shape.ram_bytes = mbc2_cells; return shape;
    case save_eeprom:
        // A flash cartridge's mapper has RAM, not the MBC7's EEPROM.
        if (eeprom_type != 0) {
            shape.kind = save_unreachable;
            shape.clock_missing = true;
            return shape;
        }
        shape.ram_bytes = eeprom_bytes;
        return shape;
    case save_ram: break;
    default: return shape;
    }
    shape.ram_bytes = cart_type == 0xFC ? camera_ram : ram_code_bytes(ram_size);
    shape.clock = row->clock && eeprom_type == 0;
    shape.clock_missing = row->clock && eeprom_type != 0;
    if (shape.ram_bytes == 0 && !shape.clock) shape.kind = save_none;
    return shape;
}
