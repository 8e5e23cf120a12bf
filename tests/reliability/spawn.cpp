/*
 * Starts a program by fork and execve with descriptors 0 to 2 set as the caller asks, waits for
 * it, and returns how it ended and what it wrote. The argument and environment arrays are built
 * before the fork, so the child only has to place its descriptors, change directory and execute.
 * Captured output goes through files in capture_dir, read back after the child has been reaped, so
 * a child with much to say never blocks on a full pipe.
 */
#include "tests/reliability/spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace reliability {

namespace {

// In the child: puts stream s on descriptor fd, or leaves fd closed.
bool place(const Stream& s, int fd, const std::string& capture)
{
    int opened = -1;
    switch (s.kind) {
    case Stream::closed: return true;
    case Stream::capture: opened = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
    // Descriptor 0 is opened for reading and must exist; 1 and 2 are created or emptied.
    case Stream::file: opened = ::open(s.path.c_str(), fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
    case Stream::append: opened = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); break;
    }
    if (opened < 0) return false;
    // With the input closed, the file for descriptor 1 opens as 0: dup2 copies it to 1, and
    // closing 0 leaves the input closed again.
    if (opened != fd) {
        if (::dup2(opened, fd) < 0) return false;
        ::close(opened);
    }
    return true;
}

}  // namespace

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Ran spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
          const std::vector<std::string>& env, const Streams& streams, const std::string& capture_dir)
{
    const std::string out_path = capture_dir + "/stdout";
    const std::string err_path = capture_dir + "/stderr";
    std::vector<std::string> arg_storage = {program};
    arg_storage.insert(arg_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken once arg_storage is complete, since a growing vector moves its strings.
    for (std::string& a : arg_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "KFL14_", 6) != 0) env_storage.emplace_back(*e);
    env_storage.insert(env_storage.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Every descriptor above 2 goes, so that a closed one stays the
        // lowest free number.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        const Stream* placed[] = {&streams.in, &streams.out, &streams.err};
        const std::string captures[] = {"/dev/null", out_path, err_path};
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        // Opened in order 0, 1, 2, each lands on its own number or lower,
        // and is moved up by dup2; the closed ones stay closed.
        for (int fd = 0; fd <= 2; ++fd)
            if (!place(*placed[fd], fd, captures[fd])) _exit(126);
        // The streams are open by now, so their relative paths count from the caller's directory,
        // while a relative program path counts from cwd.
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Ran ran;
    // A failed fork leaves code at -1.
    if (pid < 0) return ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return ran;
        // After the kill the loop goes on, because the child still has to be reaped; killed keeps
        // the signal from being sent twice.
        if (std::chrono::steady_clock::now() > deadline && !ran.killed) {
            ::kill(pid, SIGKILL);
            ran.killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        ran.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ran.signal = WTERMSIG(status);
        ran.code = 128 + ran.signal;
    }
    if (streams.out.kind == Stream::capture) ran.out = slurp(out_path);
    if (streams.err.kind == Stream::capture) ran.err = slurp(err_path);
    return ran;
}

}  // namespace reliability
