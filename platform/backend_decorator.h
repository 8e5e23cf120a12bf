// A backend that wraps another and passes every call on to it; a decorator
// (tracing, pacing) overrides only what it adds to.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/backend.h"

class BackendDecorator : public Backend {
public:
    explicit BackendDecorator(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

    uint8_t in(uint16_t address) override { return inner_->in(address); }
    void out(uint16_t address, uint8_t value) override { inner_->out(address, value); }
    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        inner_->in_block(address, data, count);
    }
    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        inner_->out_block(address, data, count);
    }
    uint16_t port_word(unsigned n) override { return inner_->port_word(n); }
    // The time-out check is no port access of the run: passed on as it is.
    bool epp_timed_out(uint16_t base) override { return inner_->epp_timed_out(base); }
    PortWay way(uint16_t base) override { return inner_->way(base); }
    uint64_t pace_ns() override { return inner_->pace_ns(); }
    std::string no_port_advice() override { return inner_->no_port_advice(); }
    unsigned epp_call_cycles(uint16_t base) override { return inner_->epp_call_cycles(base); }
    unsigned epp_byte_cycles(uint16_t base) override { return inner_->epp_byte_cycles(base); }
    void close() override { inner_->close(); }
    bool holds_file(dev_t device, ino_t inode, std::string& name) override
    {
        return inner_->holds_file(device, inode, name);
    }
    bool holds_name(const char* path, std::string& name) override { return inner_->holds_name(path, name); }

protected:
    Backend& inner() { return *inner_; }

private:
    std::unique_ptr<Backend> inner_;
};
