// Standard output and standard error: their lines while the run writes
// them, and standard output at the end of a run.
#pragma once

// From here on standard output and standard error go through streams of
// their own (unbuffered, as standard output is set to be) that keep track
// of whether standard output has ended its last line. Where the two reach
// the same file, pipe or terminal (2>&1, or a terminal for both), what the
// run writes to standard error begins a line of its own: after letters
// that left a line open, a newline goes first on standard error. The bytes
// of standard output stay as they are, and its write errors show in
// ferror(stdout) as before.
void process_watch_lines();

// Runs before each write to standard error once the lines are watched
// (nullptr: nothing): the progress line clears itself there.
void process_before_message(void (*hook)());

// Flushes standard output. False when it could not be written, now or
// earlier in the run; one line on standard error has then said so, unless
// the reader of a pipe has gone and a line of its own tells that: the
// flush itself failing with EPIPE, or reader_gone_told (a run stopped by
// SIGPIPE, whose stop line says it).
bool process_flush_output(bool reader_gone_told = false);
