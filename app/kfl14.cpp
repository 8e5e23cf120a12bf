// kfl14: one command per run on the Tolvar card.

#include <unistd.h>

#include <cstdio>

#include "app/quit.h"
#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // The progress letters carry no newline: on a terminal they must show
    // as each bank goes by. Into a file or pipe the output stays buffered.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Sets up every signal of the run, then the machine.
    if (platform_open() != 0) quit(1);
    quit(run(argc, argv));
}
