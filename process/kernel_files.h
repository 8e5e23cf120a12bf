// The kernel's file system, through its system calls: the one a run uses
// unless a test installs its own (files_use).
//
// A file made by create over a regular file, or under a new name, is
// written as a temporary file in the same directory and renamed over the
// name when it is closed: a backup that fails or is interrupted leaves the
// file that was there whole. It takes the old file's permission bits, and
// its owner and group where the process may give them (else a line on
// standard error says so, as it does when other hard links keep the old
// content). Refused before anything is written: a file that may not be
// written, a folder where no temporary file can be made, a rename that
// cannot work (a mount point, another user's file in a sticky folder, an
// empty name), the file standard output or error writes to, and the
// bench's files and names. A name that is not a regular file (a FIFO, a
// device) is opened itself, for writing only, and written at once.
#pragma once

#include "process/files.h"

Files& kernel_files();
