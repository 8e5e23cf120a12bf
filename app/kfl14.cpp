// kfl14: one command per run on the Tolvar card.

#include <cstdio>

#include "app/quit.h"
#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // The progress letters carry no newline, and they must show as each
    // bank goes by on a terminal and through a pipe alike (kfl14 -b x.gb |
    // tee log): every mark and every message line is written out at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Sets up every signal of the run, then the machine.
    if (platform_open() != 0) quit(1);
    quit(run(argc, argv));
}
