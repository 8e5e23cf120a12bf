/*
 * Copies port accesses, as lines of text, into a buffer while passing them to the backend
 * underneath. The buffer is written out when the next line would not fit, and once more at close.
 * The first failed write sets failed_: later accesses still reach the backend, but nothing more is
 * recorded. platform_stop only notes the stop, which a later poll carries out.
 */
#include "platform/tracing_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/poll.h"

// O_NONBLOCK: a FIFO that no process reads would hold the open for good,
// and is refused instead; one whose reader stalls is waited for at the poll
// point (platform_wait_to_write), so that a stop ends the wait.
int open_trace_file(const char* path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
}

TracingBackend::TracingBackend(std::unique_ptr<Backend> inner, int fd, std::string name)
    : BackendDecorator(std::move(inner)), fd_(fd), name_(std::move(name))
{
}

TracingBackend::~TracingBackend() { close(); }

uint8_t TracingBackend::in(uint16_t address)
{
    // The value is known only after the read, so a read is recorded once made, a write beforehand.
    const uint8_t value = inner().in(address);
    record(false, address, value);
    return value;
}

void TracingBackend::out(uint16_t address, uint8_t value)
{
    record(true, address, value);
    inner().out(address, value);
}

void TracingBackend::in_block(uint16_t address, uint8_t* data, size_t count)
{
    inner().in_block(address, data, count);
    for (size_t n = 0; n < count; ++n) record(false, address, data[n]);
}

void TracingBackend::out_block(uint16_t address, const uint8_t* data, size_t count)
{
    for (size_t n = 0; n < count; ++n) record(true, address, data[n]);
    inner().out_block(address, data, count);
}

void TracingBackend::close()
{
    if (fd_ < 0) return;
    inner().close();
    if (!flush()) fail(errno, true);
    ::close(fd_);
    fd_ = -1;
}

void TracingBackend::record(bool write, uint16_t address, uint8_t value)
{
    if (fd_ < 0 || failed_) return;
    static const char digits[] = "0123456789abcdef";
    // The longest line is a write's, 16 characters: "out 0x0378 0x0a" and its newline.
    char line[24];
    size_t n = 0;
    for (const char* c = write ? "out 0x" : "in 0x"; *c; ++c) line[n++] = *c;
    for (int shift = 12; shift >= 0; shift -= 4) line[n++] = digits[(address >> shift) & 0xF];
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    line[n++] = digits[value >> 4];
    line[n++] = digits[value & 0xF];
    line[n++] = '\n';
    // Lines are kept whole in the buffer: 4096 write lines of 16 bytes fill its 65536 exactly, and
    // the next one flushes first.
    if (used_ + n > sizeof buffer_ && !flush()) {
        fail(errno, false);
        return;
    }
    for (size_t k = 0; k < n; ++k) buffer_[used_ + k] = line[k];
    used_ += n;
}

bool TracingBackend::flush()
{
    // The failure was already reported, so close must not report it again.
    if (failed_) return true;
    size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The stop path may flush from within the wait: it finds only
            // what is still to be written.
            std::memmove(buffer_, buffer_ + done, used_ - done);
            // With 100 bytes held and 60 taken, the last 40 are now at the front: used_ becomes 40
            // and done 0.
            used_ -= done;
            done = 0;
            // When the wait returns false, n is still negative and the failure branch below is
            // taken.
            if (platform_wait_to_write(fd_)) continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, and the message needs a reason.
            if (n == 0) errno = ENOSPC;
            used_ = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    used_ = 0;
    return true;
}

void TracingBackend::fail(int code, bool closing)
{
    failed_ = true;
    std::fprintf(
        stderr,
        "kfl14: cannot write the trace file%s%s named by KFL14_TRACE (%s): the trace is incomplete%s; "
        "free space on its disk or name another file\n",
        name_.empty() ? "" : " ", name_.c_str(), std::strerror(code),
        closing ? "" : " and the run stops here");
    platform_lost();
    // At the close the run is already ending, so no stop is requested.
    if (!closing) platform_stop(1);
}
