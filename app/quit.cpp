#include "app/quit.h"

#include <cstdlib>

#include "platform/platform.h"
#include "platform/poll.h"
#include "process/output.h"

// The platform is released before standard output is flushed: when the
// reader of a pipe has gone (kfl14 ... | head -1), the flush raises
// SIGPIPE, which ends the run with 128 + 13 right after it, and by then the
// port is released and a simulated bench has saved its state.
//
// Output that could not be written (a full disk, /dev/full) turns a
// successful run into a failed one: its messages, a chip's codes, are lost.
void quit(int code)
{
    const bool kept = platform_close();
    const bool written = process_flush_output();
    platform_poll();
    if ((!kept || !written) && code == 0) code = 1;
    std::exit(code);
}
