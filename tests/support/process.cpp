/*
 * Runs programs and routines in forked children and turns their wait status and captured output
 * into a Result. The run functions that capture output first make a Capture, whose file paths go
 * to the child; the parent then waits, and Capture::collect reads the files back once the child
 * has ended. Exec holds the argument and environment arrays and is built before the fork, so the
 * child has little left to do but set its descriptors and directory and call execve. A child that
 * cannot be set up exits with 126, one whose execve failed with 127, and a failed fork gives a
 * default Result with code -1.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

// POSIX leaves it to the program to declare environ.
extern char** environ;

namespace test {

namespace {

// What execve needs: the program's arguments, and the test's environment
// without its KFL14_ variables, then env.
class Exec {
public:
    // Program "/b/kfl14" with args {"-c", "a.gb"} gives argv {"/b/kfl14", "-c", "a.gb", nullptr}.
    Exec(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env)
        : program_(program), args_{program}
    {
        args_.insert(args_.end(), args.begin(), args.end());
        // The six characters include the underscore: "KFL14_SIM=/x" is dropped, "KFL14X=1" stays.
        for (char** e = environ; *e; e++)
            if (std::strncmp(*e, "KFL14_", 6) != 0) env_.emplace_back(*e);
        // Added after the filter, so the KFL14_ entries a test passes itself reach the program.
        env_.insert(env_.end(), env.begin(), env.end());
        // The pointers are taken once the vectors are complete; a later insertion could move the
        // strings and leave the pointers dangling.
        for (std::string& a : args_) argv_.push_back(a.data());
        // execve finds the end of each array by its null pointer.
        argv_.push_back(nullptr);
        for (std::string& e : env_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    // A copy would hold pointers into the strings of the object it was copied from.
    Exec(const Exec&) = delete;
    Exec& operator=(const Exec&) = delete;

    // In the child: returns only when execve failed.
    void run() const { execve(program_.c_str(), argv_.data(), envp_.data()); }

private:
    std::string program_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Where the child's standard output and error go.
struct Outputs {
    std::string out_path;  // empty: out_fd
    std::string err_path;  // empty: /dev/null
    int out_fd = -1;
};

// Returns the child's pid to the parent, or -1 when fork failed; the child leaves through execve
// or _exit and does not return to the caller.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const Outputs& outputs)
{
    const Exec exec(program, args, env);

    // Empties the stdio buffers, so that the child does not start with a second copy of pending
    // output.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = outputs.out_path.empty()
                            ? outputs.out_fd
                            : open(outputs.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = outputs.err_path.empty()
                            ? open("/dev/null", O_WRONLY)
                            : open(outputs.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The directory changes after the opens, so a relative capture path is taken from the
        // caller's directory and not from cwd. _exit skips the exit handlers the child inherited
        // from the test process.
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        exec.run();
        _exit(127);
    }
    return pid;
}

// Waits again when a signal interrupts the call. With WNOHANG, got is 0 while the child runs and
// status is then still 0, which would read as a clean exit, so polling callers must look at got
// first.
int wait_for(pid_t pid, int options, pid_t& got)
{
    int status = 0;
    do {
        got = waitpid(pid, &status, options);
    } while (got < 0 && errno == EINTR);
    return status;
}

// Exit code 3 gives code 3 and signal 0; death by SIGKILL (9) gives signal 9 and code 137.
Result ended(int status)
{
    Result result;
    if (WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.code = 128 + result.signal;
    }
    return result;
}

// The capture files of a run: in capture_dir, or in a directory of its own.
class Capture {
public:
    explicit Capture(const std::string& capture_dir)
    {
        // A directory of its own goes away with this object, after collect has read the files; a
        // capture_dir given by the caller stays with its files.
        if (capture_dir.empty()) own_ = std::make_unique<TempDir>();
        dir_ = capture_dir.empty() ? own_->path() : capture_dir;
    }
    Outputs outputs() const { return {dir_ + "/stdout", dir_ + "/stderr"}; }
    // Call it after the child has been reaped, or the files may still be incomplete.
    Result collect(int status) const
    {
        Result result = ended(status);
        result.out = read_text(dir_ + "/stdout");
        split_time_lines(read_text(dir_ + "/stderr"), result.err, result.time_lines);
        return result;
    }

private:
    std::unique_ptr<TempDir> own_;
    std::string dir_;
};

}  // namespace

// Without KFL14_BIN the failure is recorded and the bare name returned, so the test goes on;
// execve does not search PATH for that name.
std::string program_path(const std::string& name)
{
    const char* bin = std::getenv("KFL14_BIN");
    if (bin == nullptr || *bin == '\0') {
        ADD_FAILURE() << "KFL14_BIN names the build's bin directory";
        return name;
    }
    return std::string(bin) + "/" + name;
}

Result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env, const std::string& capture_dir)
{
    const Capture capture(capture_dir);
    const pid_t pid = spawn(program, args, cwd, env, capture.outputs());
    // No child was started: the result keeps code -1 and signal 0.
    if (pid < 0) return Result{};
    pid_t got = 0;
    return capture.collect(wait_for(pid, 0, got));
}

Result run_program_and_signal(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, const std::vector<std::string>& env,
                              const std::string& capture_dir, const std::function<bool()>& ready, int signal)
{
    const Capture capture(capture_dir);
    const pid_t pid = spawn(program, args, cwd, env, capture.outputs());
    if (pid < 0) return Result{};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool sent = false;
    for (;;) {
        pid_t got = 0;
        const int status = wait_for(pid, WNOHANG, got);
        // Tested before ready() and kill, so neither happens once the child is reaped and its pid
        // could belong to another process.
        if (got == pid) return capture.collect(status);
        if (!sent && ready()) {
            // Signal 0 makes kill check the pid without sending anything; the loop then just waits
            // for the end.
            kill(pid, signal);
            sent = true;
        } else if (std::chrono::steady_clock::now() > give_up) {
            // Also reached after the signal was sent, so a child that ignores it is killed when
            // the minute is over.
            kill(pid, SIGKILL);
            sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Result run_program_with_reader_gone(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& cwd, const std::vector<std::string>& env)
{
    int fds[2];
    if (pipe(fds) != 0) return Result{};
    // Closed before the fork, so neither process holds a read end and the child's writes to the
    // pipe fail with SIGPIPE or EPIPE.
    close(fds[0]);
    // The empty paths choose the pipe for standard output and /dev/null for standard error.
    const pid_t pid = spawn(program, args, cwd, env, {{}, {}, fds[1]});
    close(fds[1]);
    if (pid < 0) return Result{};
    pid_t got = 0;
    return ended(wait_for(pid, 0, got));
}

namespace {

// In the child: puts stream s on descriptor fd, or leaves fd closed. The
// descriptors below fd are in place, so an open lands on fd or lower.
bool place(const Stream& s, int fd, const std::string& capture)
{
    int opened = -1;
    switch (s.kind) {
    case Stream::closed: return true;
    case Stream::capture: opened = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
    case Stream::file:
        // Descriptor 0 reads an existing file; 1 and 2 create or empty theirs. The mode 0644
        // matters only when a file is created.
        opened = open(s.path.c_str(), fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Stream::append: opened = open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); break;
    }
    if (opened < 0) return false;
    // With 0 closed and fd 1, open returns 0: dup2 puts the file on 1 and the close leaves 0
    // closed again, as asked.
    if (opened != fd) {
        if (dup2(opened, fd) < 0) return false;
        close(opened);
    }
    return true;
}

}  // namespace

Result run_program_with(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env, const Streams& streams,
                        const std::string& capture_dir)
{
    const Capture capture(capture_dir);
    const Outputs files = capture.outputs();
    // Built before the fork, as in spawn.
    const Exec exec(program, args, env);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Frees the low numbers for place and keeps descriptors inherited from the test process
        // out of the program.
        for (int fd = 0; fd < 1024; ++fd) close(fd);
        const Stream* placed[] = {&streams.in, &streams.out, &streams.err};
        const std::string captures[] = {"/dev/null", files.out_path, files.err_path};
        // Ascending order is what place relies on: an open must not land above the descriptor
        // being filled.
        for (int fd = 0; fd <= 2; ++fd)
            if (!place(*placed[fd], fd, captures[fd])) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        exec.run();
        _exit(127);
    }
    if (pid < 0) return Result{};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool killed = false;
    for (;;) {
        pid_t got = 0;
        const int status = wait_for(pid, WNOHANG, got);
        if (got == pid) {
            Result result = capture.collect(status);
            // A stream sent elsewhere has no capture from this run; text in capture_dir could be
            // left from an earlier one.
            if (streams.out.kind != Stream::capture) result.out.clear();
            if (streams.err.kind != Stream::capture) result.err.clear();
            return result;
        }
        if (!killed && std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int run_in_child(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    // Only the low 8 bits arrive (256 becomes 0), and _exit does not flush stdio, so body must
    // flush what it prints.
    if (pid == 0) _exit(body());
    pid_t got = 0;
    const int status = wait_for(pid, 0, got);
    return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void split_time_lines(const std::string& err, std::string& rest, std::string& time_lines)
{
    static const std::regex time_line(
        "kfl14: (-[a-z]+( --changed-only)? of .* by the cost model \\(.*|erasing the 16-Mbit chip through "
        ".*|-[a-z]+( --changed-only)? took [0-9.]+ s.*)");
    // Both are emptied before err is read, so err must be a different string from either.
    rest.clear();
    time_lines.clear();
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        // "a\nb" gives the lines "a\n" and "b"; the newline stays with its line, so the two
        // results together hold each byte of err.
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        // A last line without its newline counts as cut short and goes to rest, whatever its text.
        const bool whole = line.back() == '\n';
        (whole && std::regex_match(line.substr(0, line.size() - 1), time_line) ? time_lines : rest) += line;
        at = end;
    }
}

}  // namespace test
