#include "link/bus.h"

#include "common/state.h"
#include "link/card.h"
#include "link/link.h"

void set_adr(uint16_t adr)
{
    set_ai_data(reg_adr_low, static_cast<uint8_t>(adr & 0xFF));
    set_ai_data(reg_adr_high, static_cast<uint8_t>(adr >> 8));
    set_ai(reg_data);
    set_read_direction();
}

// Bit 7 of the high byte is A15: clearing it keeps the write in the
// mapper-register area 0x0000-0x7FFF.
void set_bank(uint16_t adr, uint8_t bank_number)
{
    set_ai_data(reg_mode, mode_normal);
    set_ai_data(reg_adr_low, static_cast<uint8_t>(adr & 0xFF));
    set_ai_data(reg_adr_high, static_cast<uint8_t>((adr >> 8) & 0x7F));
    set_ai_data(reg_data, bank_number);
    set_read_direction();
}

void out_byte(uint8_t d)
{
    set_ai(reg_data);
    set_write_direction();
    write_data(d);
}

uint8_t read_byte()
{
    set_ai(reg_data);
    set_read_direction();
    return read_data();
}

void set_sram_bank(uint8_t bank_number)
{
    set_adr(0x4000);
    out_byte(bank_number);
}

// The ROM bank at 0x4000, at the mapper register of cart_type. No command
// uses it: the backup and the verify write the mapper with set_bank, the
// camera's and the others' registers apart. Kept for a command that reads
// one bank of a cartridge whose type is known.
void set_rom_bank(uint8_t bank_number)
{
    if (cart_type < 4)
        set_bank(0x2000, bank_number);
    else
        set_bank(0x2100, bank_number);
}

// The card advances only the low address byte, so a burst stays inside
// its 256-byte page. In EPP mode a compare reads the whole burst as one
// block before it compares; in SPP mode it stops reading at the first
// difference.
uint8_t burst_read(int high, uint8_t low, uint16_t count, bool restore, burst_step step)
{
    if (high >= 0) set_ai_data(reg_adr_high, static_cast<uint8_t>(high));
    set_ai_data(reg_adr_low, low);
    set_ai_data(reg_mode, mode_increment);
    set_ai(reg_data);
    set_read_direction();
    uint8_t* data = &mix.buffer[idx];
    if (step == burst_store) {
        read_burst_block(data, count);
        i = count;
        check_link();
    } else if (port_type) {
        // SPP mode has no handshake: there is no lost byte to check for.
        for (i = 0; i < count; i++) {
            temp = read_burst_data();
            if (temp != data[i]) return 0xFF;
        }
    } else {
        uint8_t page[256];
        read_burst_block(page, count);
        check_link();
        for (i = 0; i < count; i++) {
            temp = page[i];
            if (temp != data[i]) return 0xFF;
        }
    }
    if (restore) set_ai_data(reg_mode, mode_normal);
    return 0;
}

// set_ai leaves the port in write direction; an SRAM burst sets it once
// more, a flash burst goes straight to the data.
void burst_write(uint8_t high, uint8_t low, uint16_t count, uint8_t burst_mode)
{
    set_ai_data(reg_adr_high, high);
    set_ai_data(reg_adr_low, low);
    set_ai_data(reg_mode, burst_mode);
    set_ai(reg_data);
    if (burst_mode == mode_increment) set_write_direction();
    write_burst_block(&mix.buffer[idx], count);
    i = count;
    check_link();
    set_ai_data(reg_mode, mode_normal);
}
