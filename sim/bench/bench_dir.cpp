/*
 * Finds, checks, locks and reads a bench directory for the code that works on one. find_bench_dir
 * only asks whether the directory holds a config.toml, and check_bench_dir adds that no swap is
 * pending. lock_bench hands out a descriptor that keeps other runs away until it is closed. The
 * functions that fail put the reason and a remedy into error, and load_bench_config leaves the
 * caller's settings alone unless the file passes each check.
 */
#include "sim/bench/bench_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/bench/bench_config.h"
#include "sim/bench/config_check.h"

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
    if (!find_bench_dir(dir, error)) return false;
    struct stat st {};
    // The mark counts by its presence alone; its contents are not read.
    if (::lstat(in_dir(dir, bench_swap_file).c_str(), &st) != 0) return true;
    error = "the bench " + dir +
            " is half-swapped (a kfl14-sim swap was stopped before its end): end the swap with `kfl14-sim "
            "reset " +
            dir + "`, or swap again";
    return false;
}

bool find_bench_dir(const std::string& dir, std::string& error)
{
    struct stat st {};
    // stat follows links, so a symbolic link to a bench directory can be used as the bench.
    if (::stat(dir.c_str(), &st) != 0) {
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
    struct stat entry {};
    if (::lstat(config.c_str(), &entry) != 0) {
        error = not_a_bench(dir);
        return false;
    }
    return true;
}

std::string writable_remedy(const std::string& dir, int code)
{
    // The cases go from the least curable to the most: no change of modes helps on a read-only
    // file system, so it is tested before owner and modes.
    if (code == EROFS)
        return ": a run writes to its bench, and this one is on a read-only file system: copy it to a writable "
               "folder (`cp -r " +
               dir + " ~/bench`) and run on the copy";
    // Only the owner may change the modes: another user's bench can only be copied.
    struct stat st {};
    // The effective user is compared because its rights decide whether a file opens. When stat
    // fails, the general advice below is given.
    if ((code == EACCES || code == EPERM) && ::stat(dir.c_str(), &st) == 0 && st.st_uid != ::geteuid())
        return ": a run writes to its bench, and this one belongs to another user: copy it (`cp -r " + dir +
               " ~/bench`) and run on the copy";
    if (code == EACCES || code == EPERM)
        return ": a run writes to its bench: make its files writable for you (`chmod -R u+w " + dir +
               "`), or copy it (`cp -r " + dir + " ~/bench`) and run on the copy";
    return "";
}

bool check_bench_writable(const std::string& dir, std::string& error)
{
    // AT_EACCESS tests the effective user, as a real write does; plain access() would test the
    // real one. Write permission on a directory is what making, renaming and removing files in it
    // needs.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0) return true;
    const int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS)
        error =
            "the bench " + dir + " is read-only (" + system_error(code) + ")" + writable_remedy(dir, code);
    else
        error = "cannot reach the bench " + dir + ": " + system_error(code);
    return false;
}

// The lock is on the directory: a lock file could be deleted or replaced
// under a run, and the next run would lock the new one.
int lock_bench(const std::string& dir, std::string& error, bool* busy)
{
    // Cleared first, so a caller that gets -1 can tell a held lock from the other failures.
    if (busy) *busy = false;
    // The caller owns the descriptor, and closing it releases the lock. O_CLOEXEC matters because
    // a flock lock lasts while a copy of the descriptor is open, and a program started by exec
    // would otherwise inherit one.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the bench " + dir + " to lock it: " + system_error(errno);
        return -1;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved before close, which may change errno.
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            error = "the bench " + dir + " is in use by another run: wait for that run to end and try again";
            if (busy) *busy = true;
        } else {
            error = "cannot lock the bench " + dir + ": " + system_error(code);
        }
        return -1;
    }
    return fd;
}

bool load_bench_config(const std::string& dir, Config& config, std::string& error)
{
    std::string path = in_dir(dir, bench_config_file);
    std::string text;
    const std::string fix = "put back the " + std::string(bench_config_file) +
                            " of the bench, or make a new bench with `kfl14-sim new`";
    switch (read_text(path, bench_text_limit, fix.c_str(), text, error)) {
    case FileRead::ok: break;
    // Replaces the message of read_text: without config.toml the directory is no bench at all.
    case FileRead::missing: error = not_a_bench(dir); return false;
    case FileRead::failed: return false;
    }
    Config parsed;
    if (!parse_config(text, path, parsed, error)) return false;
    if (!check_config(parsed, error)) {
        // Only this message needs the path put in front; parse_config got it as source and names
        // it itself.
        error = path + ": " + error;
        return false;
    }
    config = parsed;
    return true;
}

FileRead read_bench_text(const std::string& dir, const char* file, std::string& text, std::string& error)
{
    const std::string fix = "remove it, and the card starts as just powered on";
    const std::string misuse_fix = "remove it";
    // Compares the text, not the pointer, so a caller may pass its own string. Removing the state
    // changes how the card starts, which the remedy has to say.
    const bool state = std::strcmp(file, bench_state_file) == 0;
    return read_text(in_dir(dir, file), bench_text_limit, state ? fix.c_str() : misuse_fix.c_str(), text,
                     error);
}

}  // namespace sim
