// One run of kfl14 on the machine that open_machine chose (start/machine.h): the start-up
// steps in their order, the command line and the one command.
#pragma once

#include "app/options.h"

// The start-up steps, which run calls in this order and tests call one by
// one. A step that ends the run returns false after its message.

// pocket_camera, mbc1_exp and eeprom_type back to 0, maxfilesize to 2 MB.
void reset_run_state();
void print_banner();
// Reads the printer-port table and probes its ports for the card; from
// here on a signal puts the card back to idle before the run ends. False
// when the table holds no printer port.
bool find_card();
// The command line into cmd, file_name and the SRAM options. No arguments,
// a malformed option or a second file name show the usage text, which ends
// the process with code 2.
void take_command_line(const command_line& line);
// Reports the card find_card found and sets its link up (init_port). False
// when no port answered.
bool open_card();
// Then detect_flash and dispatch (app/dispatch.h), and end_port, an SRAM
// command's end_sram_bank (sram/sram_access.h) first.

// Goes through the steps and returns the exit code: the command's status,
// 1 without a printer port or without a card, the header and checksum
// status for "-c", which needs no card and ends right after the command
// line.
int run(const command_line& line);

// False when the command line names a command that needs no card ("-c",
// which checks a file: a bench in use by another run can then serve its
// ports).
bool command_needs_card(const command_line& line);
