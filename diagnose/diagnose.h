// The cartridge check of --diagnose: reads that tell a bad contact, a
// missing cartridge, a mapper that does not switch and unsteady reads
// apart, each found fault one kfl14: line on standard error with what to
// do about it.
#pragma once

#include <cstdint>

// Runs every check on the cartridge in the card, the save RAM's
// write-and-restore test too when test_sram is set (every byte it writes is
// put back). Returns the count of faults found.
unsigned diagnose_cartridge(bool test_sram);
