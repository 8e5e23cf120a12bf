// Runs a program as a child process with a given environment and working
// directory, capturing its standard output and standard error apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct Result {
    int code = -1;    // exit code, or 128 + signal
    int signal = 0;   // the signal that ended the process, 0 when it exited
    std::string out;
    std::string err;
};

// env holds "NAME=VALUE" entries added to the caller's environment, from
// which every KFL14_* variable is removed first.
Result run_binary(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env, const std::string& capture_dir);

// As run_binary, but once ready() returns true (polled while the child
// runs) sends it signal. ready() is not called after the child has ended;
// a child that neither ends nor gets ready within a minute is killed.
Result run_binary_and_signal(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const std::vector<std::string>& env,
                             const std::string& capture_dir, const std::function<bool()>& ready, int signal);

}  // namespace e2e
