#include "link/bus.h"

#include "common/state.h"
#include "link/link.h"
#include "platform/platform.h"

namespace {
constexpr uint8_t ctl_read = 0x00;
constexpr uint8_t ctl_write = 0x01;
constexpr uint8_t mode_normal = 0x80;
constexpr uint8_t mode_increment = 0x81;
}  // namespace

void set_adr(uint16_t adr)
{
    set_ai_data(0, static_cast<uint8_t>(adr & 0xFF));
    set_ai_data(1, static_cast<uint8_t>(adr >> 8));
    set_ai(3);
    io_out(port_a, ctl_read);
}

// Bit 7 of the high byte is A15: clearing it keeps the write in the
// mapper-register area 0x0000-0x7FFF.
void set_bank(uint16_t adr, uint8_t bank_number)
{
    set_ai_data(2, mode_normal);
    set_ai_data(0, static_cast<uint8_t>(adr & 0xFF));
    set_ai_data(1, static_cast<uint8_t>((adr >> 8) & 0x7F));
    set_ai_data(3, bank_number);
    io_out(port_a, ctl_read);
}

void out_byte(uint8_t d)
{
    set_ai(3);
    io_out(port_a, ctl_write);
    write_data(d);
}

uint8_t read_byte()
{
    set_ai(3);
    io_out(port_a, ctl_read);
    return read_data();
}

void set_sram_bank(uint8_t bank_number)
{
    set_adr(0x4000);
    out_byte(bank_number);
}

void set_rom_bank(uint8_t bank_number)
{
    if (cart_type < 4)
        set_bank(0x2000, bank_number);
    else
        set_bank(0x2100, bank_number);
}

// The card advances only the low address byte, so a burst stays inside
// its 256-byte page.
uint8_t burst_read(int high, uint8_t low, uint16_t count, bool restore, burst_step step)
{
    if (high >= 0) set_ai_data(1, static_cast<uint8_t>(high));
    set_ai_data(0, low);
    set_ai_data(2, mode_increment);
    set_ai(3);
    io_out(port_a, ctl_read);
    uint8_t* data = &mix.buffer[idx];
    if (step == burst_store) {
        for (i = 0; i < count; i++) data[i] = read_burst_data();
    } else {
        for (i = 0; i < count; i++) {
            temp = read_burst_data();
            if (temp != data[i]) {
                check_link();
                return 0xFF;
            }
        }
    }
    check_link();
    if (restore) set_ai_data(2, mode_normal);
    return 0;
}

void burst_write(uint8_t high, uint8_t low, uint16_t count, uint8_t burst_mode)
{
    set_ai_data(1, high);
    set_ai_data(0, low);
    set_ai_data(2, burst_mode);
    set_ai(3);
    if (burst_mode == mode_increment) io_out(port_a, ctl_write);
    const uint8_t* data = &mix.buffer[idx];
    for (i = 0; i < count; i++) write_data(data[i]);
    check_link();
    set_ai_data(2, mode_normal);
}
