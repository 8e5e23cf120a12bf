/*
 * Holds the table that describes each cartridge mapper and the lookups that find a row by id, by
 * name or by header cartridge type. A row joins the limits used to check a configuration with the
 * functions that run the mapper: write changes the registers, and windows turns them into bank
 * numbers. Callers therefore work through the row and need no switch over the kinds. The rows are
 * constant and live as long as the program, so returned pointers, references and spans stay valid.
 */
#include "sim/hardware/mapper.h"

namespace sim {

namespace {

constexpr uint32_t kib = 1024;
// The size of one ROM window, so rom_limit reads as a bank count: 128 banks are 2 MB and 512 banks
// are 8 MB. RAM banks are 8 KB, which is why 16 of them make 128 KB.
constexpr uint32_t bank = 16 * kib;

constexpr SramReach reaches_16_banks{.limit = 128 * kib,
                                     .reason = "it reaches 128K of RAM at most (16 banks)"};
// Fills large_rom_sram in rows whose large_rom is 0. sram_reach() never selects it there, so its
// limit of 0 refuses nothing. Only the MBC1 row has a real second limit: 512 KB of ROM allows 32
// KB of RAM, while 1 MB allows 8 KB.
constexpr SramReach no_large_rom{.limit = 0, .reason = ""};

// The type lists must not overlap, because mapper_for_cart_type() returns the first row that
// contains the value. The rows keep spans into these arrays, so the arrays need static storage.
constexpr uint8_t no_mbc_types[] = {0x00, 0x08, 0x09};
constexpr uint8_t mbc1_types[] = {0x01, 0x02, 0x03};
constexpr uint8_t mbc3_types[] = {0x0F, 0x10, 0x11, 0x12, 0x13};
constexpr uint8_t mbc5_types[] = {0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
constexpr uint8_t camera_types[] = {0x1F, 0xFC};
constexpr uint8_t mbc2_types[] = {0x05, 0x06};
constexpr uint8_t mbc7_types[] = {0x22};

// ROM limits by bank lines: MBC1 and MBC3 drive 7, MBC5 9, the Pocket
// Camera 6, MBC2 4; without a mapper the cartridge shows two banks.
constexpr MapperKind kinds[] = {
    {.id = Mapper::flash,
     .name = "flash",
     .description = "the flash cartridge's mapper, in front of its flash chip",
     .on_flash = true,
     .cart_types = {},
     .rom_limit = 0,
     .sram = reaches_16_banks,
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = 0,
     .ram_bits = 8,
     .write = flash_cart::write,
     .windows = mbc5::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::none,
     .name = "none",
     .description = "no mapper",
     .on_flash = false,
     .cart_types = no_mbc_types,
     .rom_limit = 2 * bank,
     .sram = {.limit = 8 * kib, .reason = "a cartridge without a mapper has 8K of RAM at most"},
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = 0,
     .ram_bits = 8,
     .write = no_mbc::write,
     .windows = no_mbc::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::mbc1,
     .name = "mbc1",
     .description = "MBC1",
     .on_flash = false,
     .cart_types = mbc1_types,
     .rom_limit = 128 * bank,
     .sram = {.limit = 32 * kib, .reason = "MBC1 reaches 32K of RAM at most (4 banks)"},
     .large_rom = mbc1::large_rom,
     .large_rom_sram = {.limit = 8 * kib,
                        .reason = "an MBC1 cartridge of 1 MB or more of ROM has 8K of RAM at most"},
     .own_ram = 0,
     .ram_bits = 8,
     .write = mbc1::write,
     .windows = mbc1::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::mbc3,
     .name = "mbc3",
     .description = "MBC3 (MBC30 with 64K of RAM), with its clock",
     .on_flash = false,
     .cart_types = mbc3_types,
     .rom_limit = 128 * bank,
     .sram = {.limit = 64 * kib, .reason = "MBC3 reaches 64K of RAM at most (banks 0-7, as the MBC30)"},
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = 0,
     .ram_bits = 8,
     .write = mbc3::write,
     .windows = mbc3::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::mbc5,
     .name = "mbc5",
     .description = "MBC5",
     .on_flash = false,
     .cart_types = mbc5_types,
     .rom_limit = 512 * bank,
     .sram = reaches_16_banks,
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = 0,
     .ram_bits = 8,
     .write = mbc5::write,
     .windows = mbc5::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::camera,
     .name = "camera",
     .description = "the Pocket Camera's mapper and sensor registers",
     .on_flash = false,
     .cart_types = camera_types,
     .rom_limit = 64 * bank,
     .sram = reaches_16_banks,
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = 0,
     .ram_bits = 8,
     .write = camera::write,
     .windows = camera::windows,
     .read_register = camera::read_register,
     .write_register = camera::write_register},
    {.id = Mapper::mbc2,
     .name = "mbc2",
     .description = "MBC2, with its own 512 x 4 bits of RAM",
     .on_flash = false,
     .cart_types = mbc2_types,
     .rom_limit = 16 * bank,
     .sram = {.limit = mbc2::ram_cells, .reason = "an MBC2 has its own 512 x 4 bits of RAM and no other"},
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = mbc2::ram_cells,
     .ram_bits = 4,
     .write = mbc2::write,
     .windows = mbc2::windows,
     .read_register = nullptr,
     .write_register = nullptr},
    {.id = Mapper::mbc7,
     .name = "mbc7",
     .description = "MBC7, with its accelerometer and its 256-byte 93LC56 EEPROM",
     .on_flash = false,
     .cart_types = mbc7_types,
     .rom_limit = 128 * bank,
     .sram = {.limit = mbc7::eeprom_bytes,
              .reason = "an MBC7 keeps its save in its 256-byte EEPROM and has no RAM"},
     .large_rom = 0,
     .large_rom_sram = no_large_rom,
     .own_ram = mbc7::eeprom_bytes,
     .ram_bits = 8,
     .write = mbc7::write,
     .windows = mbc7::windows,
     .read_register = nullptr,
     .write_register = nullptr},
};

}  // namespace

std::span<const MapperKind> mapper_kinds() { return kinds; }

// Compares ids instead of indexing, so the result does not depend on row order. An id without a
// row yields the first row, the flash cartridge's, which is why that row's position matters.
const MapperKind& mapper_kind(Mapper id)
{
    for (const MapperKind& kind : kinds)
        if (kind.id == id) return kind;
    return kinds[0];
}

// The match is exact and case-sensitive: "mbc5" finds its row, while "MBC5" and an empty name give
// nullptr, which the caller has to check.
const MapperKind* mapper_kind(std::string_view name)
{
    for (const MapperKind& kind : kinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

// Type 0x1B is in mbc5_types and gives the MBC5 row; 0x04 is in no list and gives nullptr. The
// flash row has an empty list, so it can't be chosen from a header and is reached only by id or
// name.
const MapperKind* mapper_for_cart_type(uint8_t type)
{
    for (const MapperKind& kind : kinds)
        for (uint8_t t : kind.cart_types)
            if (t == type) return &kind;
    return nullptr;
}

}  // namespace sim
