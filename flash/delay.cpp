// Fixed waits. Each one spins on the monotonic clock until at least its
// nominal time has passed: a sleep would hand the processor to the
// scheduler and come back late by far more than these waits last. The spin
// polls for a stop signal, as a port access does.
#include "flash/delay.h"

#include <chrono>

#include "link/link.h"

static void spin_for(std::chrono::nanoseconds length)
{
    const auto deadline = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < deadline) poll_stop();
}

void delay_10us() { spin_for(std::chrono::microseconds(10)); }

void delay_100us() { spin_for(std::chrono::microseconds(100)); }

void delay_20ms() { spin_for(std::chrono::milliseconds(20)); }
