// The one way out of a run.
#pragma once

// Flushes standard output, releases the platform (which saves a simulated
// bench) and ends the process with code.
[[noreturn]] void quit(int code);
