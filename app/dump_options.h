// The long options, which name what follows a dump: the DATs it is looked
// up in and the report file (dump/dump_check.h).
#pragma once

// Takes "--dat FILE" (repeatable) and "--report FILE", or "--dat=FILE" and
// "--report=FILE", out of argv and lowers argc, so that what remains is
// read as it would be without them. Any other word stays, "--dat" without
// a file after it too (an unknown option for read_options). When the
// command is "-b", "-ba", "-v" or "-c", loads the DATs, before the card is
// touched. Before that, checks that no file takes two roles: the
// command's file, each DAT, the report, the trace and the counters file
// (process/file_roles.h). False when one cannot be used or a file takes two
// roles: one line on standard error has said which and what to do.
bool take_dump_options(int& argc, char** argv);
