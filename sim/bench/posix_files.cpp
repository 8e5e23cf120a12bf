/*
 * Reads, creates and replaces whole files, turning failures into messages that name the path.
 * write_file creates a new file and removes it again if writing goes wrong; replace_file builds on
 * it, writing a neighbouring file first and then putting that in place of the old one. read_text
 * checks the type and size of the file it has opened before it reads any of it.
 */
#include "sim/bench/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio/regular_file.h"
#include "fileio/replacement.h"

namespace sim {

std::string in_dir(const std::string& dir, const char* file) { return dir + "/" + file; }

std::string system_error(int code) { return std::strerror(code); }

FileRead read_text(const std::string& path, size_t limit, const char* fix, std::string& text,
                   std::string& error)
{
    // The open of a FIFO returns at once, and the check below refuses it.
    struct stat st {};
    fileio::OpenFailure failure;
    const int fd = fileio::open_to_read(path.c_str(), false, st, failure);
    if (fd < 0) {
        // A missing file is told by the result alone; error is not filled.
        if (failure == fileio::OpenFailure::open && errno == ENOENT) return FileRead::missing;
        if (failure == fileio::OpenFailure::open && errno == ELOOP)
            error = path + " is a symbolic link, which a bench's files never are: " + fix;
        else
            error = "cannot read " + path + ": " + system_error(errno);
        return FileRead::failed;
    }
    if (const char* kind = fileio::irregular_kind(st.st_mode)) {
        error = path + " is " + kind + ", not the regular file of a bench: " + fix;
        ::close(fd);
        return FileRead::failed;
    }
    // This is only a first check: the file can still grow, so read_to_end gets the limit too. A
    // file of exactly limit bytes passes.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        error = path + " is " + std::to_string(st.st_size) +
                " bytes, more than a bench's file of its kind holds (" + std::to_string(limit) + "): " + fix;
        ::close(fd);
        return FileRead::failed;
    }
    text.clear();
    const fileio::ReadEnd end = fileio::read_to_end(fd, limit, text);
    if (end == fileio::ReadEnd::failed) error = "cannot read " + path + ": " + system_error(errno);
    // A file that grows while it is read.
    if (end == fileio::ReadEnd::too_large)
        error = path + " grew beyond " + std::to_string(limit) +
                " bytes, more than a bench's file of its kind holds: " + fix;
    ::close(fd);
    return end == fileio::ReadEnd::whole ? FileRead::ok : FileRead::failed;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string& error)
{
    const int fd = fileio::create_exclusive(path, 0644);
    if (fd < 0) {
        error = "cannot create " + path + ": " + system_error(errno);
        return false;
    }
    bool ok = fileio::write_all(fd, data, size);
    // Saved now, since close may overwrite errno.
    int code = errno;
    // A delayed write error can surface at close, so a failure there counts too; an earlier write
    // error keeps its own code.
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
    std::string temporary = path + ".tmp";
    // ENOENT counts as success, as there is then nothing to remove. A leftover has to go, because
    // write_file creates exclusively and would fail on it.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + temporary + ", left in the bench's way: " + system_error(errno);
        return false;
    }
    if (!write_file(temporary, text.data(), text.size(), error)) return false;
    if (!fileio::put_in_place(temporary, path, true)) {
        error = "cannot replace " + path + ": " + system_error(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
