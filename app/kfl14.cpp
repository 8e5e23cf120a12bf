// kfl14: one command per run on the Tolvar card.

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/quit.h"
#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // A write beyond the file-size limit (a full disk quota, ulimit -f)
    // would otherwise end the process by SIGXFSZ before the command could
    // report it; ignored, the write fails with EFBIG and the command's own
    // message follows.
    std::signal(SIGXFSZ, SIG_IGN);
    // The progress letters carry no newline: on a terminal they must show
    // as each bank goes by. Into a file or pipe the output stays buffered.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (platform_open() != 0) quit(1);
    quit(run(argc, argv));
}
