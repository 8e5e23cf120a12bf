/*
 * Starts a program, waits for it and hands back its exit code, times and captured output, with
 * small helpers for files, counters and numbers beside it. The child's two output streams go to
 * temporary files rather than pipes, so a child that prints a lot cannot block while the parent
 * sits in wait4. The files are read and unlinked after the child has ended. A failed spawn or wait
 * throws, but a child that fails shows it in exit_code.
 */
#include "benchmark/runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace benchrun {

namespace {

// mkstemp creates the file and fills in the XXXXXX. It is closed at once because the child opens
// it again by name; the caller unlinks it.
std::string temp_path(const char* what)
{
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/kfl14-benchmark-%d-%s-XXXXXX", static_cast<int>(::getpid()), what);
    int fd = ::mkstemp(name);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot create a file in /tmp: ") + std::strerror(errno));
    ::close(fd);
    return name;
}

}  // namespace

Process run(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd)
{
    std::vector<std::string> argv_text{exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // Pointers are taken only once argv_text is complete: adding a string later could move the
    // others and leave these dangling.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KFL14_", 6) != 0) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string out_path = temp_path("out");
    std::string err_path = temp_path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No O_CREAT is needed, so the mode 0 goes unused: temp_path has already made both files.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
    // The directory changes before the program is executed, so a relative exe counts from cwd.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    Process p;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc) below.
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ::unlink(out_path.c_str());
        ::unlink(err_path.c_str());
        throw std::runtime_error("cannot run " + exe + ": " + std::strerror(rc));
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; a wait interrupted by a signal starts again.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    auto end = std::chrono::steady_clock::now();
    p.wall_s = std::chrono::duration<double>(end - start).count();
    p.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    p.out = read_file(out_path);
    p.err = read_file(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return p;
}

std::string own_dir()
{
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find the bench's own executable");
    // readlink writes no terminating zero, so the length has to come from n.
    std::string text(path, static_cast<size_t>(n));
    return text.substr(0, text.rfind('/'));
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

uint64_t value_of(const std::string& text, const std::string& key, uint64_t fallback)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // The space after the key keeps "read" from matching a line "reads 5". The first matching
        // line wins, and base 0 takes "0x10" as 16.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return std::stoull(line.substr(key.size() + 1), nullptr, 0);
        at = end + 1;
    }
    return fallback;
}

std::string with_commas(uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        // A comma goes where a multiple of 3 digits remains: 14079520 has 8 digits, so before k =
        // 2 and k = 5. k > 0 keeps 123456 from starting with one.
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

}  // namespace benchrun
