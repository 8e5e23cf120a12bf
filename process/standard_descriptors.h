// Descriptors 0, 1 and 2 at start-up. A program started with one of them
// closed (`kfl14 -E 2>&-`) gives that number to the first file it opens, and
// its messages then land in that file: a bench's file, the trace, a backup,
// or on real hardware the port's device.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing in main, before anything else is opened.
void open_standard_descriptors();
