#include "app/quit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/poll.h"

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
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    const bool written = flushed && !std::ferror(stdout);
    platform_poll();
    if (!written) {
        if (!flushed)
            std::fprintf(stderr, "kfl14: cannot write standard output (%s): the run's messages are incomplete; "
                                 "free space on its disk or send them elsewhere\n",
                         std::strerror(reason));
        else
            std::fprintf(stderr, "kfl14: standard output could not be written: the run's messages are incomplete; "
                                 "free space on its disk or send them elsewhere\n");
    }
    if ((!kept || !written) && code == 0) code = 1;
    std::exit(code);
}
