// Flash command cycles. Both chip families sit in the cartridge's ROM area:
// the lower window 0x0000-0x3FFF always shows flash bank 0 and the upper
// window 0x4000-0x7FFF the bank last written to the ROM bank register at
// 0x2000, so every command cycle first selects the bank that holds its
// flash address and then writes through the matching window. Each family
// turns its own command addresses into a bank and an offset (winbond.cpp,
// macronix.cpp).
#include "flash/flash_cmd.h"

#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"

// One flash write cycle at the address already in the card's address
// registers. The flash write mode turns the next write of register 3 into a
// write cycle to the chip; the card is put back to normal mode straight
// after it, with register 3 selected and the port in write direction.
void out_byte_eeprom(uint8_t d)
{
    set_ai_data(reg_mode, mode_flash_write);
    set_ai(reg_data);
    set_write_direction();
    write_data(d);
    set_ai_data(reg_mode, mode_normal);
    set_ai(reg_data);
}

// Puts the bank number into the ROM bank register and the address of the
// flash byte at offset (offset_high, l) of that bank into the card's
// address registers, in the window that shows the bank, then makes the
// write cycle. The mode register is left as it is for the bank write:
// every operation before a command cycle leaves it at normal or
// auto-increment, and in both the write of register 3 is an ordinary
// cartridge write.
void command_cycle(uint8_t bank_no, uint8_t offset_high, uint8_t l, uint8_t d)
{
    auto window_high = static_cast<uint8_t>(offset_high & 0x3F);
    if (bank_no != 0) window_high = static_cast<uint8_t>(window_high + 0x40);
    set_adr(0x2000);
    set_write_direction();
    write_data(bank_no);
    set_ai_data(reg_adr_high, window_high);
    set_ai_data(reg_adr_low, l);
    out_byte_eeprom(d);
}

// The identification codes are read in the lower window, so the ROM bank
// register is not written for them.
uint8_t read_at(uint16_t adr)
{
    set_adr(adr);
    return read_byte();
}
