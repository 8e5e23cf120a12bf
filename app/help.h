// The long options that stand apart from a command: --help and --version
// answer before the machine is opened, --verbose asks for the start-up's
// decisions on standard error.
#pragma once

// With --list-ports, lists the ports with list_ports (the start-up's,
// start/port_listing.h) and ends the process with the code it returns in
// the same way. Takes --verbose out of argv (it then holds the other arguments, argc
// their count) and sets the start-up's verbose reports on. With --help or
// --version anywhere on the line, prints the help or the version on
// standard output and ends the process with code 0, before any port is
// touched and without the banner, which belongs to a command's run.
void take_help_options(int& argc, char** argv, int (*list_ports)());

// The full help: the commands, the long options, the environment and where
// the documentation is.
void print_help();
