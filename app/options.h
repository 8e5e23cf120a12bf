// The command line: options and at most one file name, in any order.
#pragma once

#include <cstdint>

// Sets cmd to 'w', then reads argv[1] to argv[argc - 1] from left to right
// into cmd, file_name, pocket_camera and sram_bank_num. Returns 0 when every
// argument fits the grammar; 1 at the first one that does not (an unknown
// option or a second file name), leaving the later ones unread.
uint8_t read_options(int argc, char** argv);

// The option summary on standard error.
void print_usage();

// Prints the option summary, releases the card and ends the run with code 2.
[[noreturn]] void usage(const char* progname);
