#include "app/quit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void quit(int code)
{
    std::fflush(stdout);
    platform_close();
    std::exit(code);
}
