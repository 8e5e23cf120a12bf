// The live progress line of a long command on standard error: the part of
// the command done (in KB of the whole it moves), the rate and the time
// left, redrawn a few times a second in place and cleared at the end. It is
// drawn above the commands: they tell how far they have come through
// common/progress.h, as they print their letters, which stay as they are.
#pragma once

#include <cstdint>
#include <string>

// Takes --progress and --no-progress out of argv (the last one counts) and
// lowers argc. Without either, the line is drawn when standard error is a
// terminal.
void take_progress_options(int& argc, char** argv);

// Whether the line is drawn for this run.
bool progress_line_on();

// The line's text for done of total units of work, the command moving
// whole bytes in all (the work counts each of its passes over them: a
// write programs, compares and verifies every bank), seconds after its
// start: "-l 37%: 384 of 1024 KB, 42 KB/s, 16 s left". total 0: the size is
// not known yet, and the line gives what is done and the rate.
std::string progress_text(const char* option, uint64_t done, uint64_t total, uint64_t whole, double seconds);

// The line's text for a command whose progress the chip does not report
// (an erase), seconds after its start, expected seconds by the cost model
// (0: none known): "-e erasing: 4.2 s" (tenths below 10 s), "-e erasing: 12 s"
// or "-e erasing: 12 s of about 40 s".
std::string waiting_text(const char* option, double seconds, double expected);

// Before the command whose row is cmd's: starts the line when it is on and
// the command moves bytes through the card. After it: clears the line.
void progress_line_begin();
void progress_line_end();

// What the commands tell (common/progress.h), for the line.
void progress_line_sized(uint32_t bytes);
void progress_line_done(uint32_t bytes);
void progress_line_waiting();
