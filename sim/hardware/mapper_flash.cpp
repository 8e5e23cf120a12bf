// The flash cartridge's own mapper, in front of the Winbond or Macronix
// chip:
//   0x0000-0x1FFF  RAM enable (0xA in the low nibble enables)
//   0x2000-0x3FFF  ROM bank, 8 bits, the plain bank number (0 shows bank 0)
//   0x4000-0x5FFF  SRAM bank
//   0x6000-0x7FFF  nothing
// 0x0000-0x3FFF always shows flash bank 0. The windows are MBC5's
// (mbc5::windows): the two differ only in how their registers take writes.
#include "sim/hardware/mapper.h"

namespace sim::flash_cart {

void write(MapperRegs& regs, uint16_t address, uint8_t value)
{
    switch (address >> 13) {
    case 0: regs.ram_enabled = enables_ram(value); break;
    case 1: regs.rom_bank = value; break;
    case 2: regs.ram_bank = value; break;
    default: break;
    }
}

}  // namespace sim::flash_cart
