/*
 * Reads and writes whole image files and turns each failure into one line of text for the user.
 * Reading opens first and then judges the open descriptor, so the file that was checked is the
 * file that is read. Both functions return false with error set, and both close their descriptor
 * on every path.
 */
#include "sim/tool/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/regular_file.h"
#include "fileio/replacement.h"

namespace simtool {

namespace {

std::string reason(int code) { return std::strerror(code); }

}  // namespace

bool read_regular_file(const std::string& named, const std::string& path, uint64_t limit,
                       const std::string& too_large, std::vector<uint8_t>& data, std::string& error)
{
    // A FIFO opens at once instead of waiting for a writer.
    struct stat st {};
    fileio::OpenFailure failure;
    // st is filled by the same call, so the type and size tests below need no second look at the
    // path.
    const int fd = fileio::open_to_read(path.c_str(), true, st, failure);
    if (fd < 0) {
        error = named + ": cannot read it: " + reason(errno) +
                (failure == fileio::OpenFailure::open ? ": check that the file exists and is readable" : "");
        return false;
    }
    // A directory is not a regular file either; it is tested first to get the shorter advice.
    if (S_ISDIR(st.st_mode)) {
        error = named + " is a directory: give an image file";
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = named +
                " is not a regular file (a FIFO, a device or a socket): copy the image into a file and "
                "give that";
        ::close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Refuses an oversized file by its stated size before a byte is read; the limit given to
    // read_to_end covers a size that was not true.
    if (size > limit) {
        error = named + " holds " + std::to_string(size) + " bytes, more than " + std::to_string(limit) +
                ": " + too_large;
        ::close(fd);
        return false;
    }
    // Read to its end and judged by what was read: a file of the kernel's
    // (/proc/self/status) gives its size as 0 and holds more, one that
    // grows meanwhile more than its size.
    data.clear();
    const fileio::ReadEnd end = fileio::read_to_end(fd, limit, data);
    // errno is read before close, which could change it.
    if (end == fileio::ReadEnd::failed) error = named + ": cannot read it: " + reason(errno);
    if (end == fileio::ReadEnd::too_large)
        error = named + " holds more than " + std::to_string(limit) + " bytes: " + too_large;
    ::close(fd);
    // After a failure data may hold part of the file, so callers must go by the result.
    return end == fileio::ReadEnd::whole;
}

bool write_new_file(const std::string& path, const std::vector<uint8_t>& data, bool force, std::string& error)
{
    // O_EXCL makes the test for an existing file and its creation one step, so no other program
    // can slip a file in between. With force, O_TRUNC drops the old contents at the open.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        int code = errno;
        if (code == EEXIST)
            error = path + " exists: give --force to overwrite it, or another name";
        else
            error = "cannot create " + path + ": " + reason(code) +
                    ": check that its folder exists and that you may write to it";
        return false;
    }
    int code = fileio::write_all(fd, data.data(), data.size()) ? 0 : errno;
    // Some file systems report a failed write only at close. An earlier error is kept, as it is
    // the cause.
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        error =
            "cannot write " + path + ": " + reason(code) + ": free space on its disk, or give another name";
        struct stat st {};
        // With force the path may name a device such as /dev/full, which must not be removed.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace simtool
