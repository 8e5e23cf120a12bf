// One run of kfl14 on the machine that process_open chose: the start-up
// order, the port scan, the command line and the one command.
#pragma once

// Goes through the run in its order and returns the exit code: the
// command's status, 1 without a printer port or without a card, the
// header and checksum status for "-c". No arguments, a malformed option or
// a second file name show the usage text, which ends the process with
// code 2.
int run(int argc, char** argv);

// False when the command line names "-c", which checks a file and needs no
// card (a bench in use by another run can then serve its ports). Reads the
// command line as run does, and leaves the state as it found it.
bool command_needs_card(int argc, char** argv);
