#include "sim/hardware/flash_kind.h"

namespace sim {

namespace {

constexpr uint32_t kib = 1024;

// Winbond W29C040: 4 Mbit (512 K x 8), programmed in 256-byte pages.
//   AA 55 A0            protection on, and the page load follows
//   AA 55 F0            identification exit
//   AA 55 80 AA 55 60   identification
//   AA 55 80 AA 55 10   chip erase
//   AA 55 80 AA 55 20   protection off: plain writes load a page
constexpr FlashCommand w29c040_commands[] = {
    {.code = 0xA0, .after_80 = false, .op = FlashOp::program},
    {.code = 0xF0, .after_80 = false, .op = FlashOp::reset},
    {.code = 0x60, .after_80 = true, .op = FlashOp::identify},
    {.code = 0x10, .after_80 = true, .op = FlashOp::chip_erase},
    {.code = 0x20, .after_80 = true, .op = FlashOp::unprotect},
};

// Macronix MX29F1610: 16 Mbit (2 M x 8 on the cartridge's 8-bit bus),
// programmed in 128-byte pages, erased by chip or by 128 KB sector.
//   AA 55 90            identification (word 2: the sector's protection code)
//   AA 55 F0            reset
//   AA 55 70            read the status register
//   AA 55 A0            page program: the page load follows
//   AA 55 80 AA 55 10   chip erase
//   AA 55 80 AA 55 30   sector erase, 0x30 written anywhere in the sector
constexpr FlashCommand mx29f1610_commands[] = {
    {.code = 0x90, .after_80 = false, .op = FlashOp::identify},
    {.code = 0xF0, .after_80 = false, .op = FlashOp::reset},
    {.code = 0x70, .after_80 = false, .op = FlashOp::status},
    {.code = 0xA0, .after_80 = false, .op = FlashOp::program},
    {.code = 0x10, .after_80 = true, .op = FlashOp::chip_erase},
    {.code = 0x30, .after_80 = true, .op = FlashOp::sector_erase, .anywhere = true},
};

constexpr FlashKind kinds[] = {
    {.id = Flash::win4,
     .name = "win4",
     .maker = "Winbond",
     .part = "W29C040",
     .capacity = 512 * kib,
     .page_size = 256,
     .unit = "page",
     .manufacturer = 0xDA,
     .device = 0x46,
     .id_words = 2,
     .command_shift = 0,
     .sector_size = 0,
     .byte_load_window_ns = 200 * 1000,  // the byte load cycle time, at most 200 us
     .commands = w29c040_commands},
    {.id = Flash::mx16,
     .name = "mx16",
     .maker = "Macronix",
     .part = "MX29F1610",
     .capacity = 2048 * kib,
     .page_size = 128,
     .unit = "half page",
     .manufacturer = 0xC2,
     .device = 0xF1,
     .id_words = 4,
     .command_shift = 1,
     .sector_size = 128 * kib,
     .byte_load_window_ns = 0,
     .commands = mx29f1610_commands},
    {.id = Flash::none,
     .name = "none",
     .maker = nullptr,
     .part = "",
     .capacity = 0,
     .page_size = 0,
     .unit = "",
     .manufacturer = 0,
     .device = 0,
     .id_words = 0,
     .command_shift = 0,
     .sector_size = 0,
     .byte_load_window_ns = 0,
     .commands = {}},
};

}  // namespace

std::span<const FlashKind> flash_kinds() { return kinds; }

const FlashKind& flash_kind(Flash id)
{
    for (const FlashKind& kind : kinds)
        if (kind.id == id) return kind;
    return kinds[std::size(kinds) - 1];
}

const FlashKind* flash_kind(std::string_view name)
{
    for (const FlashKind& kind : kinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

std::string flash_description(const FlashKind& kind)
{
    if (!kind.present()) return "a mask ROM";
    uint32_t mbit = kind.capacity / (kib * kib / 8);
    std::string size = kind.capacity % (kib * kib) == 0 ? std::to_string(kind.capacity / (kib * kib)) + " MB"
                                                        : std::to_string(kind.capacity / kib) + " KB";
    return std::string(kind.maker) + " " + std::to_string(mbit) + "-Mbit, " + size;
}

}  // namespace sim
