// The poll point of a run. Every port access makes it first, and so do the
// loops that wait without one (the fixed delays) and the file operations:
// a stop is then acted on within microseconds, and before the access, so
// that the sequence it interrupted is not continued. What a poll does is
// given from above: the run's stop path (process/signals.h) gives it.
#pragma once

// Runs the function given to platform_on_poll; nothing while none is given.
void platform_poll();

// The function platform_poll runs from now on; nullptr for none.
void platform_on_poll(void (*poll)());

// Asks for the run to end as a stop signal ends it, with exit status code,
// at the next poll: the platform cannot go on (a trace that cannot be
// written). A later request keeps the status of the first.
void platform_stop(int code);

// The status the first platform_stop asked for; 0 while none has.
int platform_stop_status();

// Waits until fd, a descriptor opened with O_NONBLOCK (a FIFO or a pipe
// whose reader is slow), takes a write, a tenth of a second at a time with
// the poll point between: a stop signal ends the wait within that, as
// signals do not interrupt a blocking write (they restart it). False when
// the wait is given up: once the stop path has begun (platform_mark_ending),
// a descriptor that takes nothing is not waited for.
bool platform_wait_to_write(int fd);

// Marks the run as ending on its stop path: platform_wait_to_write waits no
// more from then on.
void platform_mark_ending();
