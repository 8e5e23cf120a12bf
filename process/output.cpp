#include "process/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool process_flush_output()
{
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    if (flushed && !std::ferror(stdout)) return true;
    if (!flushed && reason == EPIPE) return false;
    // An earlier write that failed left only the error flag, not its reason.
    std::fprintf(stderr,
                 "kfl14: standard output could not be written%s%s%s: the run's messages are incomplete; "
                 "free space on its disk or send them elsewhere\n",
                 flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    return false;
}
