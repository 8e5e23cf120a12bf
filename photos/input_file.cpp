/*
 * Loads whole files in two steps: regular_file_size looks at the path without opening it, and
 * read_regular_file opens it and reads exactly the size the caller got from the first step. The
 * caller can thus judge the size before memory is set aside. Kind and size are checked again after
 * opening, because the path may have changed in between.
 */
#include "photos/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/regular_file.h"

namespace photos {

namespace {

// What a file that is not a regular one is, for the messages.
bool refused_kind(const std::string& path, const struct stat& st, std::string& error)
{
    // A null kind stands for a regular file, the one case that sets no error.
    const char* kind = fileio::irregular_kind(st.st_mode);
    if (!kind) return false;
    error = path + " is " + kind + ": give a file";
    return true;
}

}  // namespace

bool regular_file_size(const std::string& path, uint64_t& size, std::string& error)
{
    struct stat st;
    // stat follows links, so a link to a regular file is accepted.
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
    // A FIFO put in the file's place since its look-up opens at once and
    // is refused.
    struct stat st;
    fileio::OpenFailure failure;
    const int fd = fileio::open_to_read(path.c_str(), true, st, failure);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    if (refused_kind(path, st, error))
        ok = false;
    else if (static_cast<uint64_t>(st.st_size) != size) {
        error = path + " changed while it was read: read it again once it is whole";
        ok = false;
    }
    // A refused file leaves bytes empty; otherwise the buffer gets its full size before the read
    // fills it.
    bytes.assign(ok ? size : 0, 0);
    if (ok && !fileio::read_exactly(fd, bytes.data(), bytes.size())) {
        // An errno of 0 is taken to mean that the file ended early, not that the system reported
        // an error.
        error = errno != 0 ? "cannot read " + path + ": " + std::strerror(errno)
                           : path + " changed while it was read: read it again once it is whole";
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace photos
