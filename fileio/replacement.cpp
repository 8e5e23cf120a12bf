/*
 * Supplies the steps of replacing a file: create a temporary one, fill it, move it to its final
 * name. The caller runs them in that order, and syncing and closing the descriptor are left to it.
 * Failures are reported through errno.
 */
#include "fileio/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fileio {

int make_temporary(std::string& name) { return ::mkostemp(name.data(), O_CLOEXEC); }

int create_exclusive(const std::string& name, mode_t mode)
{
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

mode_t current_umask()
{
    // umask returns the old mask only while setting a new one, so a second call restores it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool put_in_place(const std::string& temporary, const std::string& target, bool replace)
{
    if (replace) return ::rename(temporary.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These errors mean the no-replace rename is unsupported; link also refuses an existing
    // target, with EEXIST.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporary.c_str(), target.c_str()) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
}

}  // namespace fileio
