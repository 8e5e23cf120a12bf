#include "platform/signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

volatile sig_atomic_t recorded = 0;
int requested = 0;
bool stopping = false;
void (*idle_function)() = nullptr;

// Every stop signal is blocked while this runs, so the first one stays.
extern "C" void record(int sig)
{
    if (recorded == 0) recorded = sig;
}

extern "C" void poll_at_exit() { platform_poll(); }

}  // namespace

void set_up_signals()
{
    struct sigaction action {};
    action.sa_handler = record;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : stop_signals) sigaddset(&action.sa_mask, sig);
    for (int sig : stop_signals) sigaction(sig, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);

    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(poll_at_exit) == 0;
}

void platform_on_signal(void (*idle)()) { idle_function = idle; }

void platform_stop(int code)
{
    if (requested == 0) requested = code;
}

void platform_poll()
{
    if ((recorded == 0 && requested == 0) || stopping) return;
    stopping = true;
    const int sig = recorded;
    if (idle_function) idle_function();
    files_drop_open();
    platform_close();
    platform_flush_output();
    // Not exit: the stop may come from the exit functions themselves, and
    // nothing is left for them to do.
    _exit(sig != 0 ? 128 + sig : requested);
}

// The card may still take the idle sequence (a glitch rather than a cable
// pulled out); nothing checks it. A stop signal from here on does nothing.
void platform_card_lost(uint16_t base)
{
    std::fprintf(
        stderr,
        "kfl14: the card stopped answering on port 0x%x (EPP time-out): check the cable and the card's "
        "power, then run the command again\n",
        base);
    stopping = true;
    if (idle_function) idle_function();
    files_drop_open();
    platform_close();
    platform_flush_output();
    _exit(1);
}
