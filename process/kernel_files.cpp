#include "process/kernel_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "process/files.h"

namespace {

class KernelFile final : public File {
public:
    explicit KernelFile(int fd) : fd_(fd) {}
    // A temporary file that takes the place of target when closed.
    KernelFile(int fd, std::string temporary, std::string target)
        : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target))
    {
    }

    // Like fread: as many calls as it takes, until the end of the file.
    size_t read(void* buffer, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = 0;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // Like fwrite: a write cut short (at the file-size limit, on a full
    // disk) is followed by another, which reports the failure.
    size_t write(const void* buffer, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // The data reaches the disk before the name points at it, so that a
    // crash right after the rename cannot leave an empty file there.
    bool close() override
    {
        bool placed = true;
        if (!temporary_.empty()) {
            placed = ::fsync(fd_) == 0;
            placed = ::close(fd_) == 0 && placed;
            placed = placed && ::rename(temporary_.c_str(), target_.c_str()) == 0;
            if (!placed) {
                const int code = errno;
                ::unlink(temporary_.c_str());
                errno = code;
            }
        } else {
            ::close(fd_);
        }
        delete this;
        return placed;
    }

    void discard() override
    {
        ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        delete this;
    }

private:
    ~KernelFile() = default;
    int fd_;
    std::string temporary_;
    std::string target_;
};

File* opened(int fd) { return fd < 0 ? nullptr : new KernelFile(fd); }

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links ends at, whether or not that exists.
// False, with errno set, for a loop or an unreadable link. A link under
// /proc (/dev/stdout, /dev/fd/N) names one of the process's descriptors
// rather than a file: direct is set, and the name is opened itself.
bool final_name(const char* path, std::string& name, bool& direct)
{
    name = path;
    direct = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (name.rfind("/proc/", 0) == 0) {
            direct = true;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = '\0';
        name = link[0] == '/' ? std::string(link) : directory_of(name) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

mode_t umask_now()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class KernelFiles final : public Files {
public:
    bool stat(const char* path, uint64_t& size) override
    {
        struct stat entry;
        if (::stat(path, &entry) != 0) return false;
        if (!S_ISREG(entry.st_mode)) {
            errno = S_ISDIR(entry.st_mode) ? EISDIR : not_regular_file;
            return false;
        }
        size = static_cast<uint64_t>(entry.st_size);
        return true;
    }

    // O_NONBLOCK: a FIFO put in the file's place after its look-up would
    // otherwise hold the open until some process writes to it. Reads of a
    // regular file do not heed the flag.
    File* open_to_read(const char* path) override
    {
        return opened(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }

    File* create(const char* path) override
    {
        struct stat st;
        const bool exists = ::stat(path, &st) == 0;
        std::string held;
        if (exists && platform_holds_file(st.st_dev, st.st_ino, held)) {
            errno = bench_file;
            return nullptr;
        }
        std::string target;
        bool direct = false;
        if (!final_name(path, target, direct)) return nullptr;
        if (direct || (exists && !S_ISREG(st.st_mode))) return write_directly(path);
        if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

        std::string temporary = directory_of(target) + "/.kfl14-XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return write_directly(path);
            return nullptr;
        }
        if (exists) {
            // Another owner or group needs the right to give the file away;
            // without it the file becomes the user's, as a new file would.
            if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
                [[maybe_unused]] const int owner_kept = ::fchown(fd, st.st_uid, st.st_gid);
            }
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            ::fchmod(fd, 0666 & ~umask_now());
        }
        return new KernelFile(fd, std::move(temporary), std::move(target));
    }

private:
    static File* write_directly(const char* path)
    {
        return opened(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    }
};

}  // namespace

Files& kernel_files()
{
    static KernelFiles files;
    return files;
}
