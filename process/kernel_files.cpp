#include "process/kernel_files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio/replacement.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/poll.h"
#include "process/files.h"

namespace {

// What replacing a file could not keep, said once the new file is in
// place (before, nothing has changed).
struct Replaced {
    uid_t owner = 0;
    gid_t group = 0;
    bool owner_lost = false;
    bool group_lost = false;
    nlink_t links = 1;
};

class KernelFile final : public File {
public:
    explicit KernelFile(int fd) : fd_(fd) {}
    // A temporary file that takes the place of target when closed.
    // given is the name as the command line gave it, for messages.
    KernelFile(int fd, std::string temporary, std::string target, std::string given, Replaced replaced)
        : fd_(fd),
          temporary_(std::move(temporary)),
          target_(std::move(target)),
          given_(std::move(given)),
          replaced_(replaced)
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
    // A FIFO or a pipe (opened without blocking) that is full is waited for
    // at the poll point, so that a stop ends the wait.
    size_t write(const void* buffer, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN && platform_wait_to_write(fd_)) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    // The data reaches the disk before the name points at it, so that a
    // crash right after the rename cannot leave an empty file there. A file
    // system that cannot sync (EINVAL) has nothing more to write.
    bool flush() override
    {
        if (temporary_.empty()) return true;
        return ::fsync(fd_) == 0 || errno == EINVAL;
    }

    bool close() override
    {
        bool placed = true;
        if (!temporary_.empty()) {
            placed = ::close(fd_) == 0;
            placed = placed && fileio::put_in_place(temporary_, target_, replace_);
            if (!placed) {
                const int code = errno;
                ::unlink(temporary_.c_str());
                errno = code;
            } else {
                tell_what_changed();
            }
        } else {
            ::close(fd_);
        }
        delete this;
        return placed;
    }

    const char* pending_path() const override { return temporary_.empty() ? nullptr : temporary_.c_str(); }

    // The temporary file lies beside the old target, in the same folder as
    // the new one, so the rename stays within one file system.
    bool retarget(const char* target) override
    {
        if (temporary_.empty()) return false;
        target_ = target;
        given_ = target;
        replaced_ = Replaced{};
        replace_ = false;
        return true;
    }

    void discard() override
    {
        ::close(fd_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        delete this;
    }

private:
    ~KernelFile() = default;

    void tell_what_changed() const
    {
        const char* name = given_.c_str();
        if (replaced_.owner_lost || replaced_.group_lost)
            std::fprintf(
                stderr,
                "kfl14: %s now belongs to user %u, group %u, not to user %u, group %u as before: only "
                "root may give a file to another user; `chown %u:%u %s` as root if it matters\n",
                name, static_cast<unsigned>(::geteuid()),
                static_cast<unsigned>(replaced_.group_lost ? ::getegid() : replaced_.group),
                static_cast<unsigned>(replaced_.owner), static_cast<unsigned>(replaced_.group),
                static_cast<unsigned>(replaced_.owner), static_cast<unsigned>(replaced_.group), name);
        if (replaced_.links > 1)
            std::fprintf(
                stderr,
                "kfl14: %s had other hard links (%lu), which keep its old content: the new file is under "
                "this name alone; link the others to it again if they should follow\n",
                name, static_cast<unsigned long>(replaced_.links - 1));
    }

    int fd_;
    std::string temporary_;
    std::string target_;
    std::string given_;
    Replaced replaced_;
    bool replace_ = true;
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
    // A file of the bench is no image of the run's own: the command would
    // change it while it reads it (`-l B/rom.bin` erases the image it
    // writes).
    File* open_to_read(const char* path) override
    {
        struct stat st;
        std::string held;
        if (::stat(path, &st) == 0 && platform_holds_file(st.st_dev, st.st_ino, held))
            return refuse(bench_file);
        std::string target;
        bool direct = false;
        if (final_name(path, target, direct) && platform_holds_name(target.c_str(), held))
            return refuse(bench_file);
        return opened(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }

    File* create(const char* path) override
    {
        if (*path == '\0') return refuse(no_name);
        struct stat st;
        const bool exists = ::stat(path, &st) == 0;
        std::string held;
        if (exists && platform_holds_file(st.st_dev, st.st_ino, held)) return refuse(bench_file);
        std::string target;
        bool direct = false;
        if (!final_name(path, target, direct)) return nullptr;
        if (platform_holds_name(target.c_str(), held)) return refuse(bench_file);
        if (exists && is_standard_stream(st)) return refuse(standard_stream);
        if (direct || (exists && !S_ISREG(st.st_mode)) || is_kernels(directory_of(target)))
            return write_directly(path, exists);
        if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
        const std::string folder = directory_of(target);
        if (exists) {
            const int reason = replace_refusal(target, folder, st);
            if (reason != 0) return refuse(reason);
        }

        std::string temporary = folder + "/.kfl14-XXXXXX";
        const int fd = fileio::make_temporary(temporary);
        if (fd < 0) {
            if (errno != EACCES && errno != EPERM && errno != EROFS) return nullptr;
            file_note_cause(errno);
            return refuse(no_temporary_file);
        }
        Replaced replaced;
        if (exists) {
            replaced = keep_owner(fd, st);
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            ::fchmod(fd, 0666 & ~fileio::current_umask());
        }
        return new KernelFile(fd, std::move(temporary), std::move(target), path, replaced);
    }

private:
    bool can_create(const char* path) override
    {
        if (*path == '\0') return refused(no_name);
        struct stat st;
        const bool exists = ::stat(path, &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return refused(EISDIR);
        std::string held;
        if (exists && platform_holds_file(st.st_dev, st.st_ino, held)) return refused(bench_file);
        std::string target;
        bool direct = false;
        if (!final_name(path, target, direct)) return false;
        if (platform_holds_name(target.c_str(), held)) return refused(bench_file);
        if (exists && is_standard_stream(st)) return refused(standard_stream);
        if (direct || (exists && !S_ISREG(st.st_mode)) || is_kernels(directory_of(target))) return true;
        if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
        const std::string folder = directory_of(target);
        struct stat place;
        if (::stat(folder.c_str(), &place) != 0) return false;
        if (!S_ISDIR(place.st_mode)) return refused(ENOTDIR);
        if (exists) {
            const int reason = replace_refusal(target, folder, st);
            if (reason != 0) return refused(reason);
        }
        // The temporary file beside the target needs a folder that takes
        // new names.
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            if (errno != EACCES && errno != EPERM && errno != EROFS) return false;
            file_note_cause(errno);
            return refused(no_temporary_file);
        }
        return true;
    }

    static bool refused(int reason)
    {
        errno = reason;
        return false;
    }

    static File* refuse(int reason)
    {
        errno = reason;
        return nullptr;
    }

    // A FIFO or a pipe is opened for writing only: when its reader goes
    // away, the next write ends the run as a gone reader of standard output
    // does (SIGPIPE). A FIFO that no process reads yet is waited for at the
    // poll point, so that a stop ends the wait; the descriptor stays
    // non-blocking for the writes. A name that exists is not created: the
    // kernel's own files (/proc) would say "No such file or directory"
    // rather than why they cannot be written.
    static File* write_directly(const char* path, bool exists)
    {
        const int create = exists ? 0 : O_CREAT;
        for (;;) {
            const int fd = ::open(path, O_WRONLY | create | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return opened(fd);
            ::poll(nullptr, 0, 100);
            platform_poll();
        }
    }

    // The kernel's own files (/proc, /sys) take no new file beside them:
    // they are opened themselves, and say why they cannot be written.
    static bool is_kernels(const std::string& folder)
    {
        struct statfs fs;
        return ::statfs(folder.c_str(), &fs) == 0 &&
               (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
    }

    // A device keeps nothing that mixed messages could spoil (/dev/null, a
    // terminal).
    static bool is_standard_stream(const struct stat& target)
    {
        if (S_ISCHR(target.st_mode)) return false;
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
                return true;
        }
        return false;
    }

    // Why a rename over target would fail, found before the transfer; 0 when
    // it can work.
    static int replace_refusal(const std::string& target, const std::string& folder, const struct stat& st)
    {
        struct statx file {};
        struct statx dir {};
        if (::statx(AT_FDCWD, target.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
            ::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &dir) == 0) {
            const bool known = (file.stx_mask & dir.stx_mask & STATX_MNT_ID) != 0;
            if (known ? file.stx_mnt_id != dir.stx_mnt_id
                      : file.stx_dev_major != dir.stx_dev_major || file.stx_dev_minor != dir.stx_dev_minor)
                return mount_point;
        }
        struct stat parent;
        if (::stat(folder.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0) {
            const uid_t me = ::geteuid();
            if (me != 0 && st.st_uid != me && parent.st_uid != me) return sticky_folder;
        }
        return 0;
    }

    // The owner and group of the file replaced, where the process may give
    // them: any user may keep a group it is a member of, only root another
    // owner.
    static Replaced keep_owner(int fd, const struct stat& st)
    {
        Replaced replaced;
        replaced.owner = st.st_uid;
        replaced.group = st.st_gid;
        replaced.links = st.st_nlink;
        if (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) return replaced;
        if (::fchown(fd, st.st_uid, st.st_gid) == 0) return replaced;
        replaced.owner_lost = st.st_uid != ::geteuid();
        replaced.group_lost =
            st.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0;
        return replaced;
    }
};

}  // namespace

Files& kernel_files()
{
    static KernelFiles files;
    return files;
}
