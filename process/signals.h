// The signals of a run and its stop path, all set up here.
//
// SIGINT, SIGTERM, SIGHUP, SIGPIPE (standard output is a pipe whose reader
// has gone), SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM stop the run, except
// those that were ignored when kfl14 started: they stay ignored (`nohup`
// ignores SIGHUP, a shell ignores SIGINT and SIGQUIT for a background job,
// and the caller means the run to go on through them). Their
// handler only records the first of them. The run acts on it from normal
// code at the next poll (platform/poll.h): a port access, a delay poll or a
// file operation, which comes within microseconds in every long-running
// loop. It runs the idle function (end_port, which puts the card back to
// idle), closes the machine (which releases the port and saves a simulated
// bench), flushes standard output and exits with 128 + the signal's
// number. A signal that arrives while kfl14 is in a file operation is
// acted on when that operation returns: interrupted calls are restarted,
// so no data in flight is lost. The operations that could wait for good
// (a FIFO or a pipe with no reader, or a slow one: a backup's target, the
// trace) wait at the poll point instead (platform_wait_to_write), so a
// stop ends them within a tenth of a second. A second signal while the run
// stops does nothing.
//
// A file being written in place of another (a backup, process/files.h)
// is dropped on that path: the file under its name stays as it was.
//
// The platform stops a run the same way when it cannot go on (a trace
// that cannot be written): platform_stop.
//
// SIGXFSZ is ignored: a write beyond the file-size limit (a full disk quota,
// ulimit -f) then fails with EFBIG and the command reports the short write
// itself.
#pragma once

#include <cstdint>

// Sets up every signal as above, and the poll that acts on them;
// open_machine (start/machine.h) calls it first. A stop signal that is still waiting when
// the process exits (SIGPIPE raised by the last flush of standard output)
// ends the run as it would have mid-run.
void set_up_signals();

// The function a stop signal runs before the machine is closed: main passes
// one that runs end_port once the port scan has chosen the port. Until then
// a stop closes the machine without it.
void process_on_signal(void (*idle)());

// The function a stop signal runs first, before anything else; nullptr:
// none. The start-up passes the banner while it waits for the port (a
// claim that another program's hold keeps waiting), so that a run stopped
// there still begins with it, and takes it back once the machine is open.
void process_before_stop(void (*first)());

// Ends the run because the card on the port at base stopped answering:
// one line on standard error, then as a stop signal does the idle function
// given to process_on_signal (the card back to idle), a backup being
// written dropped, the machine closed and standard output flushed; exit
// status 1.
[[noreturn]] void process_card_lost(uint16_t base);
// The same end for a card that stopped echoing its address registers (a
// port without a handshake, check_card_echo).
[[noreturn]] void process_card_silent(uint16_t base);
