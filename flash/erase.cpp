// Completion polls and the whole-chip erase of both families. The polls
// read at whatever address the card holds: after a chip-erase command that
// is the address of its last command cycle.
#include "flash/erase.h"

#include <cstdio>

#include "common/state.h"
#include "flash/delay.h"
#include "flash/flash_cmd.h"
#include "link/bus.h"
#include "link/link.h"

// The number of reads after which a poll gives up.
static constexpr uint32_t poll_bound = 0x7FFFFFF;

// Toggle-bit poll (Winbond). While the chip is busy, bit 6 changes from one
// read to the next; two reads that agree mean it has finished. Returns 0
// then, 1 after poll_bound reads in the loop (poll_bound + 1 in all) that
// never agreed.
int data_polling()
{
    uint32_t timeout = 0;
    int loop = 1;
    auto predata = static_cast<uint8_t>(read_byte() & 0x40);
    while (timeout < poll_bound && loop != 0) {
        auto currdata = static_cast<uint8_t>(read_byte() & 0x40);
        if (currdata == predata) loop = 0;
        predata = currdata;
        timeout += 1;
    }
    return loop;
}

// Bit-7 poll: reads until bit 7 is set, which both chips show when an
// erase is done (erased data reads 0xFF) and the Macronix status register
// shows when it is ready. Returns 0 then, 1 when poll_bound + 1 reads
// never showed it.
uint8_t data_polling_data()
{
    uint32_t timeout = 0;
    uint8_t d = read_byte();
    while ((d & 0x80) == 0) {
        if (timeout == poll_bound) return 1;
        d = read_byte();
        timeout += 1;
    }
    return 0;
}

// Macronix status-register wait. Ready is bit 7 set with bits 6, 5, 4, 3
// and 2 clear (bits 1 and 0 do not matter); bit 5 reports an erase
// failure and wins over bit 4, a program failure, whether bit 7 is set or
// not. Any other value means the chip is still busy. The wait is bounded:
// `reads` counts every status read, the first read_byte included, so after
// exactly poll_bound reads of which none was ready or failed it gives up.
uint8_t wait_status()
{
    uint32_t reads = 1;
    uint16_t status = read_byte();
    for (;;) {
        if ((status & 0xFC) == 0x80) return 0;
        if (status & 0x20) {
            std::printf("Fail in erase!!!\a\n");
            return 0xFF;
        }
        if (status & 0x10) {
            std::printf("Fail in program!!!\a\n");
            return 0xFE;
        }
        if (reads == poll_bound) {
            std::printf("Fail in status wait!!!\a\n");
            return 0xFF;
        }
        status = read_data();
        reads += 1;
    }
}

// Winbond chip erase. The chip needs about 50 ms; the toggle-bit poll
// covers what the fixed wait does not. No reset follows: the chip returns
// to reading its array by itself.
uint8_t win_erase()
{
    out_data(0x00, 0x55, 0x55, 0xAA);
    out_data(0x00, 0x2A, 0xAA, 0x55);
    out_data(0x00, 0x55, 0x55, 0x80);
    out_data(0x00, 0x55, 0x55, 0xAA);
    out_data(0x00, 0x2A, 0xAA, 0x55);
    out_data(0x00, 0x55, 0x55, 0x10);
    delay_20ms();
    if (data_polling() == 0) {
        std::printf("erase ok!\n");
        return 0;
    }
    std::printf("erase error!!!\n");
    return 0xFF;
}

// Macronix chip erase. The chip shows its status register until the reset,
// which is sent on both outcomes so that the array can be read again.
uint8_t mx_erase()
{
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
    out_adr2_data(0x5555, 0x80);
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
    out_adr2_data(0x5555, 0x10);
    delay_100us();
    uint8_t result = wait_status();
    reset_to_read();
    if (result == 0) {
        std::printf("erase ok\n");
        return 0;
    }
    std::printf("erase error!!!\a\n");
    return 0xFF;
}

uint8_t erase()
{
    if (eeprom_type == 4) return win_erase();
    return mx_erase();
}

// Macronix erase of the 128 KB sector holding the word address sector_adr:
// five unlock cycles, 0x30 at the sector's own address, then the status
// wait. The chip is left showing its status register, as after any
// program or erase, until reset_to_read.
uint8_t sector_erase(uint32_t sector_adr)
{
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
    out_adr2_data(0x5555, 0x80);
    out_adr2_data(0x5555, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
    out_adr2_data(sector_adr, 0x30);
    return wait_status();
}
