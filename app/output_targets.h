// The files a run will write, checked before the card is touched: a backup
// or a save that could not be written would otherwise be found out only
// after the whole transfer.
#pragma once

// For the command argv names: its target file (a backup, a save) and, for
// a dump command, the --report file. True when each can be created where
// it will be written; otherwise one kfl14: line on standard error per
// target says why and what to do, and false. A missing file name is left
// to the command, which reports it itself.
bool check_output_targets(int argc, char** argv);
