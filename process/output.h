// Standard output at the end of a run.
#pragma once

// Flushes standard output. False when it could not be written, now or
// earlier in the run; one line on standard error has then said so, unless
// the reader of a pipe has gone and a line of its own tells that: the
// flush itself failing with EPIPE, or reader_gone_told (a run stopped by
// SIGPIPE, whose stop line says it).
bool process_flush_output(bool reader_gone_told = false);
