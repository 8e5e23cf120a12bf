/*
 * Builds the cartridge configurations that tests hand to the simulator; the flash form without a
 * size picks the SRAM for the chip and passes it on to the form that also sets the ROM size.
 */
#include "tests/support/benches.h"

namespace test {

sim::Config flash_cart(sim::Flash flash)
{
    return flash_cart(flash, flash == sim::Flash::win4 ? 32 * kb : 128 * kb);
}

sim::Config flash_cart(sim::Flash flash, uint32_t sram_size)
{
    sim::Config config;
    config.flash = flash;
    config.mapper = sim::Mapper::flash;
    config.rom_size = flash == sim::Flash::win4 ? 512 * kb : 2048 * kb;
    config.sram_size = sram_size;
    return config;
}

sim::Config mask_cart(sim::Mapper mapper, uint32_t rom_size, uint32_t sram_size)
{
    sim::Config config;
    config.flash = sim::Flash::none;
    config.mapper = mapper;
    config.rom_size = rom_size;
    config.sram_size = sram_size;
    return config;
}

}  // namespace test
