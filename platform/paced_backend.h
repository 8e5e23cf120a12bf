// A backend that spaces the port accesses out, for a port faster than the
// card: every access starts at least pace_ns after the one before.
#pragma once

#include <memory>

#include "platform/backend.h"

class PacedBackend final : public Backend {
public:
    PacedBackend(std::unique_ptr<Backend> inner, uint64_t pace_ns);

    uint8_t in(uint16_t address) override;
    void out(uint16_t address, uint8_t value) override;
    uint16_t port_word(unsigned n) override;
    // The time-out check is no port access of the run: passed on as it is.
    bool epp_timed_out(uint16_t base) override;
    void close() override;

private:
    // Spins on the monotonic clock: a sleep would come back late by far more
    // than the pace of a port access.
    void pace();

    std::unique_ptr<Backend> inner_;
    uint64_t pace_ns_;
    uint64_t last_access_ns_ = 0;
};
