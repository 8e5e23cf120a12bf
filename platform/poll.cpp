/*
 * Holds the run's poll function and stop state in plain globals, and waits for slow descriptors in
 * slices of 100 ms with a poll between.
 */
#include "platform/poll.h"

#include <poll.h>

#include <cerrno>

namespace {

void (*poll_function)() = nullptr;
int requested = 0;
bool ending = false;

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

bool platform_wait_to_write(int fd)
{
    for (;;) {
        struct pollfd entry = {fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 100);
        // An error or hang-up also counts as ready, so the caller's write meets it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (ending) {
            errno = EAGAIN;
            return false;
        }
        platform_poll();
    }
}

void platform_mark_ending() { ending = true; }
