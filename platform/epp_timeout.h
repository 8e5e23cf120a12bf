// The kernel's clear_epp_timeout, which the platform follows on every way
// to a port: nothing to do when status bit 0 is clear; otherwise two status
// reads, then bit 0 written as 1 and as 0, because chips differ: some clear
// the flag on a status read, some on writing 1, some on writing 0.
#pragma once

#include <cstdint>

// read_status() reads the status register, write_status(value) writes it.
template <class ReadStatus, class WriteStatus>
void clear_epp_timeout(ReadStatus read_status, WriteStatus write_status)
{
    uint8_t status = read_status();
    if ((status & 0x01) == 0) return;
    read_status();
    status = read_status();
    write_status(static_cast<uint8_t>(status | 0x01));
    write_status(static_cast<uint8_t>(status & 0xFE));
}
