// The signals of a run, all set up here.
//
// SIGINT, SIGTERM, SIGHUP, SIGPIPE (standard output is a pipe whose reader
// has gone), SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM stop the run. Their
// handler only records the first of them. The run acts on it from normal
// code at the next port access, delay poll or file operation, which comes
// within microseconds in every long-running loop: it runs the idle function
// (end_port, which puts the card back to idle), closes the machine (which
// releases the port and saves a simulated bench), flushes standard output
// and exits with 128 + the signal's number. A signal that arrives while
// kfl14 waits in a file operation is acted on when that operation returns:
// interrupted calls are restarted, so no data in flight is lost. A second
// signal while the run stops does nothing.
//
// SIGXFSZ is ignored: a write beyond the file-size limit (a full disk quota,
// ulimit -f) then fails with EFBIG and the command reports the short write
// itself.
#pragma once

#include "platform/poll.h"

// Sets up every signal as above; platform_open calls it first. A stop
// signal that is still waiting when the process exits (SIGPIPE raised by
// the last flush of standard output) ends the run as it would have
// mid-run.
void set_up_signals();
