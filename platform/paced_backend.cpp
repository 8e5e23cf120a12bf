/*
 * Holds each single access back until pace_ns_ has passed since the previous one began, then hands
 * it to the inner backend.
 */
#include "platform/paced_backend.h"

#include <ctime>

namespace {

uint64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace

PacedBackend::PacedBackend(std::unique_ptr<Backend> inner, uint64_t pace_ns)
    : BackendDecorator(std::move(inner)), pace_ns_(pace_ns)
{
}

uint8_t PacedBackend::in(uint16_t address)
{
    pace();
    return inner().in(address);
}

void PacedBackend::out(uint16_t address, uint8_t value)
{
    pace();
    inner().out(address, value);
}

void PacedBackend::pace()
{
    // last_access_ns_ starts at 0, so the first access waits only while the clock itself reads
    // less than pace_ns_.
    uint64_t now = now_ns();
    while (now - last_access_ns_ < pace_ns_) now = now_ns();
    last_access_ns_ = now;
}
