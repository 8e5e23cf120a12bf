// The one way out of a run.
#pragma once

// Releases the platform (which saves a simulated bench), flushes standard
// output and ends the process with code.
[[noreturn]] void quit(int code);
