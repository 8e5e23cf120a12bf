// Finding the card: the printer-port table, port selection and the mode probe.
#pragma once

#include <cstdint>

// Reads the two printer-port table words into port[0] and port[1].
void read_port_table();
// Derives port_8 .. port_c from the base address.
void select_port(uint16_t base);
uint8_t check_port_xpp();
uint8_t check_port();
// Probes the ports of the table in order, after setting port_no from it
// (port[0] must be set). The first port that answers ends the scan and
// keeps its register addresses; without an answer they stay on the last
// port tried. Returns the answering port's position counted from 1, 0 when
// none answered.
unsigned scan_ports();
// Prints "Tolvar card found at port%d" and the mode text; number is 1-based.
void print_card_report(unsigned number);
