/*
 * Moves exact byte counts over a stream socket by looping until they have all passed, and builds
 * the protocol's little-endian numbers and length-prefixed reasons on those two loops; after a
 * false the stream may have stopped in the middle of a message.
 */
#include "sim/bench/cartridge_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

bool link_read(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        // A stream read may return fewer bytes than asked for: a 4-byte number can arrive as 1 +
        // 3.
        ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool link_write(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A cartridge process that has gone must not end the run with SIGPIPE.
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool link_read_u32(int fd, uint32_t& value)
{
    uint8_t b[4];
    if (!link_read(fd, b, sizeof b)) return false;
    // Widened before the shift, as a byte of 0x80 or more shifted by 24 would overflow a signed
    // int.
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool link_write_u32(int fd, uint32_t value)
{
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return link_write(fd, b, sizeof b);
}

bool link_write_reason(int fd, const std::string& reason)
{
    // Capped to what the u16 length can express: of 70000 characters the first 65535 are sent.
    const size_t size = reason.size() < 0xFFFF ? reason.size() : 0xFFFF;
    const uint8_t b[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    return link_write(fd, b, sizeof b) && link_write(fd, reason.data(), size);
}

bool link_read_reason(int fd, std::string& reason)
{
    uint8_t b[2];
    if (!link_read(fd, b, sizeof b)) return false;
    reason.resize(static_cast<size_t>(b[0] | b[1] << 8));
    return link_read(fd, reason.data(), reason.size());
}

}  // namespace sim
