/*
 * Opens a storage file, checks it and maps it shared, so that writes through bytes() reach the
 * file. The checks and the mapping go through one descriptor, so the file that was checked is the
 * file that gets mapped even if the path changes meanwhile. Call unmap() before mapping again, as
 * map() overwrites the old pointer.
 */
#include "sim/bench/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/bench/bench_dir.h"
#include "sim/bench/posix_files.h"

namespace sim {

FileMapping::~FileMapping() { unmap(); }

bool FileMapping::map(const std::string& path, uint32_t size, const char* key, std::string& error)
{
    const std::string restore = "restore the file or make a new bench with `kfl14-sim new`";
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // on a special file before the type is checked.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        if (code == ENOENT)
            error = path + " is missing: the bench is damaged, make a new one with `kfl14-sim new`";
        else if (errno == ELOOP)
            error = path + " is a symbolic link, which a bench's files never are: " + restore;
        else
            error = "cannot open " + path + ": " + system_error(code) +
                    writable_remedy(path.substr(0, path.find_last_of('/')), code);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + system_error(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a regular file: " + restore;
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != size) {
        error = path + " is " + std::to_string(st.st_size) + " bytes but " + key + " in " +
                bench_config_file + " is " + std::to_string(size) + ": " + restore;
        ::close(fd);
        return false;
    }
    // mmap refuses a length of 0, so an empty file gets no mapping but still counts as mapped for
    // is().
    if (size > 0) {
        // Blocks already allocated stay as they are; holes get blocks now,
        // while a full disk can still be reported.
        const int code = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        // posix_fallocate returns its error code and does not set errno.
        if (code != 0) {
            error = "cannot allocate the disk blocks of " + path + " (" + system_error(code) +
                    "): it has holes (a sparse file) that its disk has no room for; free space on that disk";
            ::close(fd);
            return false;
        }
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            error = "cannot map " + path + ": " + system_error(errno);
            ::close(fd);
            return false;
        }
        data_ = static_cast<uint8_t*>(p);
        size_ = size;
    }
    // The mapping outlives the descriptor, which can be closed now.
    mapped_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    ::close(fd);
    return true;
}

// May be called repeatedly: a null data_ skips munmap.
void FileMapping::unmap()
{
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

}  // namespace sim
