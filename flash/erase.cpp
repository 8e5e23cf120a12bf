// The whole-chip erase of the chip found, and the bit-7 poll. The polls
// read at whatever address the card holds: after a chip-erase command that
// is the address of its last command cycle.
#include "flash/erase.h"

#include "flash/flash_chip.h"
#include "link/bus.h"

// Bit-7 poll: reads until bit 7 is set, which both chips show when an
// erase is done (erased data reads 0xFF) and the Macronix status register
// shows when it is ready. Returns 0 then, 1 when poll_bound + 1 reads
// never showed it. No command uses it: each chip's own poll tells more, the
// Winbond toggle bit also the end of a page write, the Macronix status
// register also a failure. Kept as the one poll that both chips answer
// after an erase.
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

// With no chip found the Macronix erase is sent.
uint8_t erase()
{
    const flash_chip* chip = found_chip();
    return chip != nullptr ? chip->erase() : mx_erase();
}
