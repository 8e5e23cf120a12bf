#include "link/link.h"

#include "common/state.h"
#include "link/card.h"
#include "platform/platform.h"
#include "platform/poll.h"
#include "process/signals.h"

void spp_set_ai(uint8_t _ai)
{
    io_out(port_a, ctl_write);
    io_out(port_8, _ai);
    io_out(port_a, ctl_addr_strobe);
    io_out(port_a, ctl_write);
}

void spp_write_data(uint8_t _data)
{
    io_out(port_8, _data);
    io_out(port_a, ctl_data_strobe);
    io_out(port_a, ctl_write);
}

void spp_set_ai_data(uint8_t _ai, uint8_t _data)
{
    spp_set_ai(_ai);
    spp_write_data(_data);
}

// The card presents bits 0-3 on status bits 3-6 while the data strobe is
// low with nInit low, and bits 4-7 there once nInit goes high.
uint8_t spp_read_data()
{
    io_out(port_a, ctl_read);
    io_out(port_a, ctl_read_low);
    uint8_t low_nibble = io_in(port_9);
    io_out(port_a, ctl_read_high);
    uint8_t high_nibble = io_in(port_9);
    io_out(port_a, ctl_read);
    // Status bit 7 carries no data, so the masks drop it from both halves. For 0xA5 the low half
    // arrives as 0x28 and shifts down to 0x05, the high half as 0x50 and shifts up to 0xA0.
    return static_cast<uint8_t>(((low_nibble >> 3) & 0x0F) | ((high_nibble << 1) & 0xF0));
}

void epp_set_ai(uint8_t _ai)
{
    io_out(port_a, ctl_epp_write);
    io_out(port_b, _ai);
}

void epp_set_ai_data(uint8_t _ai, uint8_t _data)
{
    epp_set_ai(_ai);
    io_out(port_a, ctl_epp_write);
    io_out(port_c, _data);
}

void set_ai(uint8_t _ai)
{
    io_out(port_a, port_type ? ctl_write : ctl_epp_write);
    if (port_type)
        spp_set_ai(_ai);
    else
        epp_set_ai(_ai);
}

void set_ai_data(uint8_t _ai, uint8_t _data)
{
    if (port_type)
        spp_set_ai_data(_ai, _data);
    else
        epp_set_ai_data(_ai, _data);
}

void write_data(uint8_t _data)
{
    if (port_type)
        spp_write_data(_data);
    else
        io_out(port_c, _data);
}

uint8_t read_burst_data()
{
    if (port_type) return spp_read_data();
    return io_in(port_c);
}

void read_burst_block(uint8_t* data, uint16_t count)
{
    if (port_type) {
        for (uint16_t n = 0; n < count; ++n) data[n] = spp_read_data();
        return;
    }
    io_in_block(port_c, data, count);
}

void write_burst_block(const uint8_t* data, uint16_t count)
{
    if (port_type) {
        for (uint16_t n = 0; n < count; ++n) spp_write_data(data[n]);
        return;
    }
    io_out_block(port_c, data, count);
}

uint8_t read_data()
{
    uint8_t value = read_burst_data();
    // Checked after the read, since the time-out shows only once the cycle has run, and before the
    // caller can use the value.
    check_link();
    return value;
}

void watch_link() { card_watched = 1; }

void check_link()
{
    if (card_watched && port_type == 0 && epp_timed_out(port_8)) process_card_lost(port_8);
}

void echo_link() { card_echoed = 1; }

namespace {

bool echoes(uint8_t reg, uint8_t value)
{
    set_ai(reg);
    set_read_direction();
    return read_burst_data() == value;
}

}  // namespace

void check_card_echo()
{
    if (!card_echoed) return;
    set_ai_data(reg_adr_high, 0x12);
    set_ai_data(reg_adr_low, 0x34);
    if (!echoes(reg_adr_high, 0x12) || !echoes(reg_adr_low, 0x34)) process_card_silent(port_8);
}

void set_read_direction() { io_out(port_a, port_type ? ctl_read : ctl_epp_read); }

void set_write_direction() { io_out(port_a, port_type ? ctl_write : ctl_epp_write); }

void init_port()
{
    // A time-out left from an earlier cycle would otherwise be taken for one of this probe's.
    io_out(port_9, status_clear_timeout);
    set_ai_data(reg_mode, mode_idle);
    set_ai_data(reg_mode, mode_normal);
}

void end_port()
{
    set_ai_data(reg_mode, mode_idle);
    io_out(port_a, ctl_released);
}

void poll_stop() { platform_poll(); }
