// The files a run will write, checked before the card is touched: a backup
// or a save that could not be written would otherwise be found out only
// after the whole transfer.
#pragma once

#include <cstdint>

#include "app/options.h"

// For the command argv names: its target file (a backup, a save) and, for
// a dump command, the --report file, each tested for whether it can be
// created where it will be written (its folder exists and takes new files,
// it is no directory, no file of the bench). 0 when all can; otherwise one
// kfl14: line on standard error per target says why and what to do, and
// the run's exit status: 255 for the command's target (the command
// failed), 1 for the report alone (as a report that cannot be written
// after a dump). A missing file name is left to the command, which reports
// it itself.
uint8_t check_output_targets(const command_line& line);
