#include "process/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool process_flush_output(bool reader_gone_told)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    if (flushed && !std::ferror(stdout)) return true;
    if (!flushed && reason == EPIPE) return false;
    // A pipe or a socket whose reader has gone (its SIGPIPE ignored by the
    // caller) is no disk to free.
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        if (reader_gone_told) return false;
        std::fprintf(stderr,
                     "kfl14: standard output could not be written: the program reading it ended before the "
                     "run did, and the run's messages are incomplete; let it read to the end, or send the "
                     "output to a file\n");
        return false;
    }
    // An earlier write that failed left only the error flag, not its reason.
    std::fprintf(stderr,
                 "kfl14: standard output could not be written%s%s%s: the run's messages are incomplete; "
                 "free space on its disk or send them elsewhere\n",
                 flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    return false;
}
