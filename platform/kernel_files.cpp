// The kernel's file system, through its system calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace {

class KernelFile final : public File {
public:
    explicit KernelFile(int fd) : fd_(fd) {}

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

    void close() override
    {
        ::close(fd_);
        delete this;
    }

private:
    ~KernelFile() = default;
    int fd_;
};

File* opened(int fd)
{
    return fd < 0 ? nullptr : new KernelFile(fd);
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
    File* open_read(const char* path) override { return opened(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)); }

    File* create(const char* path) override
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
