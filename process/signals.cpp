#include "process/signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/poll.h"
#include "process/files.h"
#include "process/output.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

volatile sig_atomic_t recorded = 0;
bool stopping = false;
void (*idle_function)() = nullptr;
void (*first_function)() = nullptr;

// Every stop signal is blocked while this runs, so the first one stays.
extern "C" void record(int sig)
{
    if (recorded == 0) recorded = sig;
}

// One line naming the signal, so that a run stopped from elsewhere (a
// service manager's SIGTERM, a closed terminal's SIGHUP) says why it ended.
// SIGPIPE says its own: standard output's reader went away.
void tell_signal(int sig)
{
    const char* name = sigabbrev_np(sig);
    if (sig == SIGPIPE) {
        std::fprintf(stderr,
                     "kfl14: stopped by SIGPIPE (exit status %d): the program reading standard output ended "
                     "before the run did; let it read to the end, or send the output to a file\n",
                     128 + sig);
        return;
    }
    std::fprintf(stderr,
                 "kfl14: stopped by SIG%s (exit status %d): any file being written was dropped, the file "
                 "under its name kept as it was; run the command again to finish it\n",
                 name != nullptr ? name : "?", 128 + sig);
}

// The stop path: from here on a stop signal does nothing. Not exit: the
// stop may come from the exit functions themselves, and nothing is left
// for them to do.
[[noreturn]] void stop(int status)
{
    stopping = true;
    if (first_function) first_function();
    platform_mark_ending();
    if (idle_function) idle_function();
    files_drop_open();
    platform_close();
    process_flush_output(recorded == SIGPIPE);
    // Last, once the card is idle and the machine closed.
    if (recorded != 0) tell_signal(recorded);
    _exit(status);
}

// A recorded signal gives the status before a stop the platform asked for.
void act_on_stop()
{
    if ((recorded == 0 && platform_stop_status() == 0) || stopping) return;
    stop(recorded != 0 ? 128 + recorded : platform_stop_status());
}

extern "C" void poll_at_exit() { act_on_stop(); }

}  // namespace

void set_up_signals()
{
    struct sigaction action {};
    action.sa_handler = record;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : stop_signals) sigaddset(&action.sa_mask, sig);
    for (int sig : stop_signals) {
        // A signal the caller ignored (nohup, a shell's background job) is
        // one it has asked not to stop the run.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    platform_on_poll(act_on_stop);

    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(poll_at_exit) == 0;
}

void process_on_signal(void (*idle)()) { idle_function = idle; }

void process_before_stop(void (*first)()) { first_function = first; }

// The card may still take the idle sequence (a glitch rather than a cable
// pulled out); nothing checks it.
void process_card_lost(uint16_t base)
{
    std::fprintf(
        stderr,
        "kfl14: the card stopped answering on port 0x%x (EPP time-out): check the cable and the card's "
        "power, then run the command again\n",
        base);
    stop(1);
}

void process_card_silent(uint16_t base)
{
    std::fprintf(stderr,
                 "kfl14: the card stopped answering on port 0x%x (its address registers no longer read "
                 "back): check the cable and the card's power, then run the command again\n",
                 base);
    stop(1);
}
