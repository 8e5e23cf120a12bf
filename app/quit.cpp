#include "app/quit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

// The platform is released before standard output is flushed: when the
// reader of a pipe has gone (kfl14 ... | head -1), the flush raises
// SIGPIPE and ends the process there, and by then the port is released and
// a simulated bench has saved its state.
void quit(int code)
{
    platform_close();
    std::fflush(stdout);
    std::exit(code);
}
