// Writing only what changed: the cartridge is read bank by bank against
// the image, and only the parts that differ are written and verified.
#pragma once

#include <cstdint>

// What the last such write found and wrote.
struct changed_write_counts {
    unsigned banks;           // banks of the image, all read and compared
    unsigned banks_changed;   // banks that differed from the cartridge
    unsigned banks_written;   // banks programmed (a sector's whole, on a sector chip)
    unsigned pages_written;   // 256-byte pages programmed, on a page chip
    unsigned sectors;         // sectors the image spans, on a sector chip
    unsigned sectors_erased;  // of them, erased and written again
    uint32_t bytes_written;
};
extern changed_write_counts changed_write;

// "-l --changed-only": opens the image as the whole write does (the same
// size rule against the chip found), then for every bank reads the
// cartridge and compares. A chip that erases each page as it programs it
// gets only the 256-byte pages that differ; a chip that is erased before
// programming gets each 128 KB sector that differs erased and written
// again (the banks of the sector beyond the image are left erased, as the
// whole write leaves them). Then the banks written are verified against
// the file. Prints "write cart ok\n" and "verify cart ok\n" as the whole
// write does; 0 then, 0xFF on a failure after its message.
uint8_t write_cart_changed_only();

// The kfl14: line on standard error that says how much was written.
void tell_changed_write(const char* image);
