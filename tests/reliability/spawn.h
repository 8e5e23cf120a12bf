// Runs a program with its standard descriptors as a test sets them: closed,
// a given file (written or appended to), or captured; with the caller's
// environment less every KFL14_* variable, plus env. A child that has not
// ended after a minute is killed.
#pragma once

#include <string>
#include <vector>

namespace reliability {

struct Stream {
    enum Kind { capture, closed, file, append } kind = capture;
    std::string path = {};
};
inline Stream captured() { return {}; }
inline Stream closed() { return {Stream::closed}; }
inline Stream to_file(std::string path) { return {Stream::file, std::move(path)}; }
inline Stream appended_to(std::string path) { return {Stream::append, std::move(path)}; }

struct Streams {
    Stream in = to_file("/dev/null");
    Stream out = captured();
    Stream err = captured();
};

struct Ran {
    int code = -1;   // exit code, or 128 + signal
    int signal = 0;  // the signal that ended the process, 0 when it exited
    bool killed = false;  // it ran for a minute and was killed
    std::string out;  // what a captured descriptor received
    std::string err;
};

// capture_dir is a directory of the caller's for the captured descriptors.
Ran spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
          const std::vector<std::string>& env, const Streams& streams, const std::string& capture_dir);

// The contents of a file, "" when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace reliability
