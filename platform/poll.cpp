#include "platform/poll.h"

namespace {

void (*poll_function)() = nullptr;
int requested = 0;

}  // namespace

void platform_poll()
{
    if (poll_function) poll_function();
}

void platform_on_poll(void (*poll)()) { poll_function = poll; }

void platform_stop(int code)
{
    if (requested == 0) requested = code;
}

int platform_stop_status() { return requested; }
