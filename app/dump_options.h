// The long options, which name what follows a dump: the DATs it is looked
// up in and the report file (dump/dump_check.h).
#pragma once

#include "app/options.h"

// Takes "--dat FILE" (repeatable) and "--report FILE", or "--dat=FILE" and
// "--report=FILE", out of argv and lowers argc, so that what remains is
// read as it would be without them. Any other word stays, "--dat" without
// a file after it too (an unknown option for the command line).
void take_dump_options(int& argc, char** argv);

// Before the machine is opened (the trace and the counters file are among
// them): checks that no file takes two roles: the command's file, each DAT,
// the report, the trace and the counters file (process/file_roles.h).
// False when one does: one line on standard error has said which.
bool dump_files_apart(const command_line& line);

// After the banner, before the card is touched: when line names a command
// that leaves a dump ("-b", "-ba", "-v" or "-c"), loads the DATs; for any
// other one given --dat or --report, one line says they go unused. False
// when a DAT cannot be used: one line on standard error has said which and
// what to do.
bool load_dump_options(const command_line& line);
