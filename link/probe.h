// Finding the card: the printer-port table, port selection and the mode probe.
#pragma once

#include <cstdint>

// Reads the two printer-port table words into port[0] and port[1].
void read_port_table();
// Derives port_8 .. port_c from the base address.
void select_port(uint16_t base);
uint8_t check_port_xpp();
uint8_t check_port();
// Prints "Tolvar card found at port%d" and the mode text; number is 1-based.
void print_card_report(unsigned number);
