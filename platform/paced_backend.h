// A backend that spaces the port accesses out, for a port faster than the
// card: every access starts at least pace_ns after the one before.
#pragma once

#include <memory>

#include "platform/backend_decorator.h"

class PacedBackend final : public BackendDecorator {
public:
    PacedBackend(std::unique_ptr<Backend> inner, uint64_t pace_ns);

    uint8_t in(uint16_t address) override;
    void out(uint16_t address, uint8_t value) override;
    uint64_t pace_ns() override { return pace_ns_; }
    // A block is paced access by access: the port is no faster for it.
    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        Backend::in_block(address, data, count);
    }
    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        Backend::out_block(address, data, count);
    }

private:
    // Spins on the monotonic clock: a sleep would come back late by far more
    // than the pace of a port access.
    void pace();

    uint64_t pace_ns_;
    uint64_t last_access_ns_ = 0;
};
