#include "platform/claim_wait.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/poll.h"

namespace {

volatile sig_atomic_t expired = 0;

extern "C" void on_expiry(int) { expired = 1; }

}  // namespace

// The timer's signal is one of the real-time signals, which nothing else
// of the run uses; its handler only records the expiry, and without
// SA_RESTART the kernel ends the sleeping call with EINTR.
int claim_waiting(PpdevSys& sys, int fd, unsigned wait_ms)
{
    const int signal = SIGRTMIN + 1;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_expiry;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &previous);
    expired = 0;

    // To this thread: a signal to the process could go to another thread
    // (a sanitizer's), and leave this one asleep.
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_t timer{};
    const bool armed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (armed) {
        struct itimerspec when {};
        when.it_value.tv_sec = static_cast<time_t>(wait_ms / 1000);
        when.it_value.tv_nsec = static_cast<long>(wait_ms % 1000) * 1000000L;
        timer_settime(timer, 0, &when, nullptr);
    }
    // Any other signal whose handler ran (a job-control stop and fg, a
    // signal that a library handles) ends the sleep too: the claim is made
    // again, for what is left of the time.
    int rc = sys.ioctl(fd, PPCLAIM, nullptr);
    while (rc == -EINTR) {
        platform_poll();
        if (expired || !armed) break;
        rc = sys.ioctl(fd, PPCLAIM, nullptr);
    }
    if (armed) timer_delete(timer);
    sigaction(signal, &previous, nullptr);
    if (rc == -EINTR && expired) rc = -ETIMEDOUT;
    return rc;
}
