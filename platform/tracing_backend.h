// A backend that appends every port access to a file, in the order made:
// "out 0x%04x 0x%02x" for a write, "in 0x%04x 0x%02x" for a read and the
// value it gave, one line each.
//
// A trace that cannot be written (a full disk) is of no use: the first
// write that fails is said on standard error, nothing more is written, and
// the run is stopped as a stop signal stops it, with exit status 1 (at the
// close, the run ends with a failure status).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/backend_decorator.h"

// Opens path for appending, creating it when it does not exist. Returns the
// descriptor, or -1 when the file cannot be opened (a FIFO is opened only
// while some process reads it).
int open_trace_file(const char* path);

class TracingBackend final : public BackendDecorator {
public:
    // Takes over inner and the descriptor fd of open_trace_file; name is
    // the file's name for the messages.
    TracingBackend(std::unique_ptr<Backend> inner, int fd, std::string name = {});
    ~TracingBackend() override;
    TracingBackend(const TracingBackend&) = delete;
    TracingBackend& operator=(const TracingBackend&) = delete;

    uint8_t in(uint16_t address) override;
    void out(uint16_t address, uint8_t value) override;
    // A block is recorded as its accesses, one line each.
    void in_block(uint16_t address, uint8_t* data, size_t count) override;
    void out_block(uint16_t address, const uint8_t* data, size_t count) override;
    // Closes the backend underneath first, then writes what is left of the
    // trace and closes the file. Later calls do nothing; the destructor
    // closes a backend not closed yet.
    void close() override;

private:
    void record(bool write, uint16_t address, uint8_t value);
    // False when the buffer could not be written whole.
    bool flush();
    void fail(int code, bool closing);

    int fd_;
    std::string name_;
    bool failed_ = false;
    // Lines are collected here and written in large blocks: a run makes
    // millions of accesses.
    char buffer_[1 << 16];
    size_t used_ = 0;
};
