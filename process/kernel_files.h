// The kernel's file system, through its system calls: the one a run uses
// unless a test installs its own (files_use).
//
// A file made by create over a regular file, or under a new name, is
// written as a temporary file in the same directory and renamed over the
// name when it is closed: a backup that fails or is interrupted leaves the
// file that was there whole. It takes the old file's permission bits (and
// owner, where the process may give it), and a file that may not be written
// is refused, as its opening for writing would be. A name that is not a
// regular file (a FIFO, a device, /dev/stdout) is opened itself, emptied
// and written at once, as is a file in a directory where no temporary file
// can be made.
#pragma once

#include "process/files.h"

Files& kernel_files();
