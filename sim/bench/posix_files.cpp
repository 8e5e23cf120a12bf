/*
 * Reads and writes whole files through POSIX descriptors, and turns each failure into a message
 * with the path and the system's reason. A read opens first and then inspects the open descriptor,
 * so the file checked is the file read. Replacement goes through write_file on a temporary name
 * and ends in a rename, so path changes in one step.
 */
#include "sim/bench/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// write may take fewer bytes than asked, so the loop moves on by what was accepted. On false,
// errno still holds the cause, which write_file reports.
bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::string in_dir(const std::string& dir, const char* file) { return dir + "/" + file; }

std::string system_error(int code) { return std::strerror(code); }

FileRead read_text(const std::string& path, size_t limit, const char* fix, std::string& text,
                   std::string& error)
{
    // O_NONBLOCK: the open of a FIFO returns at once, and the check below
    // refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Only ENOENT counts as missing, and it leaves error untouched.
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::missing;
        if (errno == ELOOP)
            error = path + " is a symbolic link, which a bench's files never are: " + fix;
        else
            error = "cannot read " + path + ": " + system_error(errno);
        return FileRead::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + system_error(errno);
        ::close(fd);
        return FileRead::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is " + kind_of(st.st_mode) + ", not the regular file of a bench: " + fix;
        ::close(fd);
        return FileRead::failed;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        error = path + " is " + std::to_string(st.st_size) +
                " bytes, more than a bench's file of its kind holds (" + std::to_string(limit) + "): " + fix;
        ::close(fd);
        return FileRead::failed;
    }
    // Failures up to here leave the caller's text as it was; a later one can leave part of the
    // file in it.
    text.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + system_error(errno);
            ::close(fd);
            return FileRead::failed;
        }
        // The end of the file, not st_size, ends the loop.
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // A file that grows while it is read.
        if (text.size() > limit) {
            error = path + " grew beyond " + std::to_string(limit) +
                    " bytes, more than a bench's file of its kind holds: " + fix;
            ::close(fd);
            return FileRead::failed;
        }
    }
    ::close(fd);
    return FileRead::ok;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + system_error(errno);
        return false;
    }
    bool ok = write_all(fd, data, size);
    // Saved before close, which can overwrite errno.
    int code = errno;
    // close can be the first to report a failed write; an earlier error keeps its own code.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // A failed open has already returned, so the unlink removes only a file created by this call.
    if (!ok) {
        error = "cannot write " + path + ": " + system_error(code);
        ::unlink(path.c_str());
    }
    return ok;
}

bool replace_file(const std::string& path, const std::string& text, std::string& error)
{
    std::string temporary = path + ".tmp";
    // ENOENT is the usual case: nothing was left over.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + temporary + ", left in the bench's way: " + system_error(errno);
        return false;
    }
    if (!write_file(temporary, text.data(), text.size(), error)) return false;
    // The temporary name is in the same directory as path, since rename cannot cross file systems.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + system_error(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
