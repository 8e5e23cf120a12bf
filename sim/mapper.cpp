/*
 * Maps a mapper id to its name and functions through one constant table, so that callers need no
 * switch over the kinds.
 */
#include "sim/mapper.h"

namespace sim {

namespace {

// Kinds without registers in the RAM window hold nullptr in both register entries, so callers must
// test these before calling.
constexpr MapperKind kinds[] = {
    {.id = Mapper::flash, .name = "flash", .write = flash_cart::write, .windows = flash_cart::windows,
     .read_register = nullptr, .write_register = nullptr},
    {.id = Mapper::none, .name = "none", .write = no_mbc::write, .windows = no_mbc::windows,
     .read_register = nullptr, .write_register = nullptr},
    {.id = Mapper::mbc1, .name = "mbc1", .write = mbc1::write, .windows = mbc1::windows,
     .read_register = nullptr, .write_register = nullptr},
    {.id = Mapper::mbc3, .name = "mbc3", .write = mbc3::write, .windows = mbc3::windows,
     .read_register = mbc3::read_register, .write_register = mbc3::write_register},
    {.id = Mapper::mbc5, .name = "mbc5", .write = mbc5::write, .windows = mbc5::windows,
     .read_register = nullptr, .write_register = nullptr},
    {.id = Mapper::camera, .name = "camera", .write = camera::write, .windows = camera::windows,
     .read_register = camera::read_register, .write_register = camera::write_register},
};

}  // namespace

const MapperKind& mapper_kind(Mapper id)
{
    for (const MapperKind& kind : kinds)
        if (kind.id == id) return kind;
    // An id without a row gets the first one, the flash cartridge, so that row must stay first and
    // a new kind needs its own.
    return kinds[0];
}

}  // namespace sim
