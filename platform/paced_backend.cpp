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
    : inner_(std::move(inner)), pace_ns_(pace_ns)
{
}

uint8_t PacedBackend::in(uint16_t address)
{
    pace();
    return inner_->in(address);
}

void PacedBackend::out(uint16_t address, uint8_t value)
{
    pace();
    inner_->out(address, value);
}

uint16_t PacedBackend::port_word(unsigned n) { return inner_->port_word(n); }

bool PacedBackend::epp_timed_out(uint16_t base) { return inner_->epp_timed_out(base); }

void PacedBackend::close() { inner_->close(); }

bool PacedBackend::holds_file(dev_t device, ino_t inode, std::string& name)
{
    return inner_->holds_file(device, inode, name);
}

void PacedBackend::pace()
{
    uint64_t now = now_ns();
    while (now - last_access_ns_ < pace_ns_) now = now_ns();
    last_access_ns_ = now;
}
