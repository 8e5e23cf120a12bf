/*
 * Turns the outcome of system calls on a bench directory into a result and a one-line error the
 * user can act on. The functions share no state and do not check for each other: lock_bench
 * creates its file in whatever directory it is given, so check_bench_dir has to run first if a
 * directory that is no bench is to stay untouched. load_bench_config takes no lock, so holding one
 * while reading is up to the caller.
 */
#include "sim/bench_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/bench_config.h"
#include "sim/config_check.h"
#include "sim/posix_files.h"

namespace sim {

namespace {

std::string not_a_bench(const std::string& dir)
{
    return dir + " is not a bench (it has no " + bench_config_file +
           "): make one in a new or empty directory with `kfl14-sim new DIR`";
}

}  // namespace

bool check_bench_dir(const std::string& dir, std::string& error)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        // ENOENT also covers a missing parent directory. With other codes, such as EACCES on a
        // parent, the bench may well exist, so the text does not suggest making one.
        if (errno == ENOENT)
            error = "the bench " + dir + " does not exist: make one with `kfl14-sim new " + dir + "`";
        else
            error = "cannot reach the bench " + dir + ": " + system_error(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a bench but a file: a bench is a directory made with `kfl14-sim new DIR`";
        return false;
    }
    std::string config = in_dir(dir, bench_config_file);
    if (::access(config.c_str(), F_OK) != 0) {
        error = not_a_bench(dir);
        return false;
    }
    return true;
}

std::string writable_remedy(const std::string& dir, int code)
{
    if (code == EROFS)
        return ": a run writes to its bench, and this one is on a read-only file system: copy it to a writable "
               "folder (`cp -r " +
               dir + " ~/bench`) and run on the copy";
    if (code == EACCES || code == EPERM)
        return ": a run writes to its bench: make its files writable for you (`chmod -R u+w " + dir +
               "`), or copy it (`cp -r " + dir + " ~/bench`) and run on the copy";
    return "";
}

int lock_bench(const std::string& dir, std::string& error)
{
    std::string path = in_dir(dir, bench_lock_file);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved at once, because building the message may change errno, and both the text and the
        // remedy depend on the code.
        int code = errno;
        error = "cannot open the lock file " + path + ": " + system_error(code) + writable_remedy(dir, code);
        return -1;
    }
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of waiting; a signal (EINTR) just
    // repeats the attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            error = "the bench " + dir + " is in use by another run: wait for that run to end and try again";
        else
            error = "cannot lock the bench " + dir + ": " + system_error(code);
        return -1;
    }
    // The caller owns the descriptor: closing it, or the end of the process, releases the lock.
    // The lock file itself stays behind.
    return fd;
}

bool load_bench_config(const std::string& dir, Config& config, std::string& error)
{
    std::string path = in_dir(dir, bench_config_file);
    std::string text;
    switch (read_text(path, text, error)) {
    case FileRead::ok: break;
    case FileRead::missing: error = not_a_bench(dir); return false;
    case FileRead::failed: return false;
    }
    // Filled separately so that config keeps its old values when parsing or checking fails.
    Config parsed;
    if (!parse_config(text, path, parsed, error)) return false;
    if (!check_config(parsed, error)) {
        error = path + ": " + error;
        return false;
    }
    config = parsed;
    return true;
}

}  // namespace sim
