// Time a user can see coming: before a command that takes a while on the
// port in use, one line on standard error with its expected duration from
// the cost model; after it, one line with the time it took and the rate.
#pragma once

#include <cstdint>

// Before the command: when the command (write, verify, backup, erase) is
// expected to take at least job_time_threshold_s on the port at base, or
// erases a 16-Mbit chip, says so on standard error and starts the clock.
// A bench that takes the accesses itself, unpaced, models no port: it gets
// no lines. A backup by the header, announced at most the chip's size,
// gets a second line once the header gives its size (common/progress.h).
void job_time_announce(uint16_t base);

// A backup by the header has learnt its size (common/progress.h): when it
// was announced at most the chip's size, one more line with the time for
// bytes.
void job_time_sized(uint32_t bytes);

// After the command: when it was announced and succeeded (status 0), the
// time it took and its rate (an erase: the time alone).
void job_time_report(uint8_t status);

// The announced command's expected seconds by the cost model; 0 when it
// was not announced or the model gives no time for it (a 16-Mbit erase).
double job_time_expected_s();

inline constexpr double job_time_threshold_s = 2.0;
