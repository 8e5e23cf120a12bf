// The link to the Tolvar card over one printer port, in SPP or EPP mode.
// These routines, with the direction writes of link/card.h, make every
// port access of the card.
#pragma once

#include <cstdint>

void spp_set_ai(uint8_t _ai);
void spp_write_data(uint8_t _data);
void spp_set_ai_data(uint8_t _ai, uint8_t _data);
uint8_t spp_read_data();

void epp_set_ai(uint8_t _ai);
void epp_set_ai_data(uint8_t _ai, uint8_t _data);

void set_ai(uint8_t _ai);
void set_ai_data(uint8_t _ai, uint8_t _data);
void write_data(uint8_t _data);
uint8_t read_data();
// read_data for the byte loop of a page burst: the burst checks the link
// once after its last byte instead of after each one.
uint8_t read_burst_data();
// The byte loops of a page burst: count bytes of the selected register
// into data, or out of it. In EPP mode they are one block transfer of the
// port's EPP data register (the burst checks the link once after it); in
// SPP mode every byte is its own strobe sequence.
void read_burst_block(uint8_t* data, uint16_t count);
void write_burst_block(const uint8_t* data, uint16_t count);
void init_port();
void end_port();

// A lost card. Once the probe has found the card (watch_link), an EPP
// time-out that the port reports means that the card stopped answering:
// check_link then ends the run (process_card_lost), before any message of
// the command could report data that never came. read_data checks after
// every byte it reads in EPP mode, the page bursts once per page. SPP mode
// has no handshake, so there is nothing to check.
void watch_link();
void check_link();

// A lost card where no time-out tells of it: in SPP mode (no handshake) and
// on an EPP port whose time-outs tell nothing. A card that has gone reads
// as a floating bus, 0xFF, which an erased chip or an empty SRAM shows as
// well, so only the probe's register test tells the two apart. Once the
// probe has found the card so (echo_link), check_card_echo runs that test:
// address registers 1 and 0 written with 0x12 and 0x34 and read back, 38
// port accesses in SPP mode; a card that no longer echoes them ends the
// run as a time-out does (process_card_silent). It leaves the address
// registers at 0x1234: the callers check where the next operation sets the
// whole address (the end of a bank, of an erase, of the flash detection),
// so that no command reports success, and no file replaces another, with
// data that never reached the card or never came from it. Without
// echo_link it does nothing.
void echo_link();
void check_card_echo();

// Acts on a stop signal that came while the caller waited without a port
// access (the fixed delays), as the next port access would.
void poll_stop();
