/*
 * Opens a file and reads it through one descriptor. A caller opens first, can pass the mode from
 * the filled st to irregular_kind, then reads to the end under a limit or an exact size. The
 * descriptor is the caller's to close; the reads leave it open on every outcome.
 */
#include "fileio/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fileio {

namespace {

template <typename Bytes>
ReadEnd read_chunks(int fd, uint64_t limit, Bytes& data)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadEnd::failed;
        if (n == 0) return ReadEnd::whole;
        data.insert(data.end(), chunk, chunk + n);
        // Checked after the append, so data can pass limit by up to one chunk: with limit 100000
        // and data empty at first, two full chunks make 131072 and end the read.
        if (data.size() > limit) return ReadEnd::too_large;
    }
}

}  // namespace

const char* irregular_kind(mode_t mode)
{
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int open_to_read(const char* path, bool follow_links, struct stat& st, OpenFailure& failure)
{
    failure = OpenFailure::none;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        failure = OpenFailure::open;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        // close can overwrite errno, so fstat's error is kept across it.
        const int code = errno;
        ::close(fd);
        errno = code;
        failure = OpenFailure::stat;
        return -1;
    }
    return fd;
}

ReadEnd read_to_end(int fd, uint64_t limit, std::vector<uint8_t>& data)
{
    return read_chunks(fd, limit, data);
}

ReadEnd read_to_end(int fd, uint64_t limit, std::string& data) { return read_chunks(fd, limit, data); }

bool read_exactly(int fd, void* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file leaves errno as it was; 0 tells a short file from a read error.
        if (n == 0) errno = 0;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace fileio
