/*
 * Reads and writes whole files through POSIX calls, retrying reads and writes that a signal
 * interrupts. Failures come back as a result value, with a text built from errno. replace_file
 * builds on write_file: it fills a temporary file beside the target and then renames it over the
 * target.
 */
#include "sim/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked, so the loop continues from where it stopped. On
    // failure errno is left for the caller.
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

}  // namespace

std::string in_dir(const std::string& dir, const char* file)
{
    return dir + "/" + file;
}

std::string system_error(int code)
{
    return std::strerror(code);
}

FileRead read_text(const std::string& path, std::string& text, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file leaves both text and error untouched.
        if (errno == ENOENT) return FileRead::missing;
        error = "cannot read " + path + ": " + system_error(errno);
        return FileRead::failed;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path + ": " + system_error(errno);
            ::close(fd);
            // text may hold the part read before the failure.
            return FileRead::failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return FileRead::ok;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + system_error(errno);
        return false;
    }
    bool ok = write_all(fd, data, size);
    // Saved at once, since close and unlink can overwrite errno.
    int code = errno;
    // close can report a write error that came late. It counts only if the writes succeeded, so
    // the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = "cannot write " + path + ": " + system_error(code);
        ::unlink(path.c_str());
    }
    return ok;
}

bool replace_file(const std::string& path, const std::string& text, std::string& error)
{
    // Same directory as the target, because rename cannot cross file systems.
    std::string temporary = path + ".tmp";
    if (!write_file(temporary, text.data(), text.size(), error)) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + system_error(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
