#include "tests/support/process.h"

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

namespace e2e {

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

struct Child {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

Child spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& capture_dir)
{
    Child child;
    child.out_path = capture_dir + "/stdout";
    child.err_path = capture_dir + "/stderr";

    std::vector<std::string> arg_storage = {program};
    arg_storage.insert(arg_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_storage;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "KFL14_", 6) != 0) env_storage.emplace_back(*e);
    env_storage.insert(env_storage.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);

    child.pid = fork();
    if (child.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

Result collect(const Child& child, int status)
{
    Result result;
    if (WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.code = 128 + result.signal;
    }
    result.out = slurp(child.out_path);
    result.err = slurp(child.err_path);
    return result;
}

int wait_for(pid_t pid, int options, pid_t& got)
{
    int status = 0;
    do {
        got = waitpid(pid, &status, options);
    } while (got < 0 && errno == EINTR);
    return status;
}

}  // namespace

Result run_binary(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env, const std::string& capture_dir)
{
    const Child child = spawn(program, args, cwd, env, capture_dir);
    if (child.pid < 0) return Result{};
    pid_t got = 0;
    const int status = wait_for(child.pid, 0, got);
    return collect(child, status);
}

Result run_binary_and_signal(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const std::vector<std::string>& env,
                             const std::string& capture_dir, const std::function<bool()>& ready, int signal)
{
    const Child child = spawn(program, args, cwd, env, capture_dir);
    if (child.pid < 0) return Result{};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool sent = false;
    for (;;) {
        pid_t got = 0;
        const int status = wait_for(child.pid, WNOHANG, got);
        if (got == child.pid) return collect(child, status);
        if (!sent && ready()) {
            kill(child.pid, signal);
            sent = true;
        } else if (std::chrono::steady_clock::now() > give_up) {
            kill(child.pid, SIGKILL);
            sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace e2e
