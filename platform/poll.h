// The one platform call above the link: loops that wait without a port
// access (the fixed delays) make it so that a stop signal is acted on
// within microseconds.
#pragma once

// Acts on a stop signal recorded since the last call (see
// platform/signals.h); returns at once when there is none.
void platform_poll();
