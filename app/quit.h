// The one way out of a run.
#pragma once

// Releases the platform (which saves a simulated bench), flushes standard
// output and ends the process with code. When standard output, the trace
// or the bench's state could not be written, standard error says so and a
// code of 0 becomes 1.
[[noreturn]] void quit(int code);
