// One run of kfl14 on the machine that platform_open chose: the start-up
// order, the port scan, the command line and the one command.
#pragma once

// Goes through the run in its order and returns the exit code: the
// command's status, 1 without a printer port or without a card, the
// header and checksum status for "-c". No arguments, a malformed option or
// a second file name show the usage text, which ends the process with
// code 2.
int run(int argc, char** argv);
