/*
 * Looks up and reads input files, accepting only regular ones. A caller gets the size from
 * regular_file_size, judges it, and hands it to read_regular_file, which reads exactly that many
 * bytes or fails. Both test the kind of file, because the path may name something else by the
 * second call.
 */
#include "photos/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace photos {

namespace {

// What a file that is not a regular one is, for the messages.
bool refused_kind(const std::string& path, const struct stat& st, std::string& error)
{
    // Stays null for a regular file, which is the one case that returns false and leaves error
    // alone.
    const char* kind = nullptr;
    if (S_ISDIR(st.st_mode))
        kind = "a directory";
    else if (S_ISFIFO(st.st_mode))
        kind = "a FIFO";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        kind = "a device";
    else if (S_ISSOCK(st.st_mode))
        kind = "a socket";
    else if (!S_ISREG(st.st_mode))
        kind = "not a regular file";
    if (!kind) return false;
    error = path + " is " + kind + ": give a file";
    return true;
}

}  // namespace

bool regular_file_size(const std::string& path, uint64_t& size, std::string& error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (refused_kind(path, st, error)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool read_regular_file(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes,
                       std::string& error)
{
    // O_NONBLOCK: a FIFO put in the file's place since its look-up would
    // otherwise hold the open until some process writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // Asks about the open descriptor, not the path, so the checks apply to the very file that is
    // read below.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = "cannot read " + path + ": " + std::strerror(errno);
    else if (refused_kind(path, st, error))
        ok = false;
    else if (static_cast<uint64_t>(st.st_size) != size) {
        error = path + " changed while it was read: read it again once it is whole";
        ok = false;
    }
    // After a failed check this empties bytes and the loop is skipped, but control still reaches
    // the close.
    bytes.assign(ok ? size : 0, 0);
    size_t done = 0;
    while (ok && done < bytes.size()) {
        // A read may return less than was asked for, so each round continues where the last one
        // stopped.
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before size bytes came: it shrank after the check.
        if (n <= 0) {
            error = n < 0 ? "cannot read " + path + ": " + std::strerror(errno)
                          : path + " changed while it was read: read it again once it is whole";
            ok = false;
        }
        if (n > 0) done += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace photos
