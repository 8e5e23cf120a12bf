// Standard output at the end of a run.
#pragma once

// Flushes standard output. False when it could not be written, now or
// earlier in the run; one line on standard error has then said so, unless
// the reader of a pipe has gone (SIGPIPE tells that).
bool process_flush_output();
