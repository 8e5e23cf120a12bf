// Programs run as child processes with a given environment and working
// directory, their standard output and standard error captured apart, and
// routines run in a forked child.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct Result {
    int code = -1;   // exit code, or 128 + signal
    int signal = 0;  // the signal that ended the process, 0 when it exited
    std::string out;
    std::string err;         // standard error without the time lines
    std::string time_lines;  // kfl14's lines of the expected and the taken time
};

// Splits standard error into kfl14's time lines (the expected duration of a
// long command, a 16-Mbit erase, the time taken) and the rest: runs that are
// not about time compare the rest, in which the time lines would differ
// from path to path.
void split_time_lines(const std::string& err, std::string& rest, std::string& time_lines);

// The program of this build called name, in the folder that KFL14_BIN
// names (a test failure when it is not set).
std::string program_path(const std::string& name);

// Runs program (argv[0] is program) in cwd. Its environment is the
// caller's less every KFL14_* variable, plus env ("NAME=VALUE" entries).
// Standard input is /dev/null; standard output and error are captured in
// files in capture_dir (empty: a directory of the call's own).
Result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env = {}, const std::string& capture_dir = "");

// As run_program, but once ready() returns true (polled while the child
// runs) sends it signal (0: none). ready() is not called after the child
// has ended; a child that neither ends nor gets ready within a minute is
// killed.
Result run_program_and_signal(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd, const std::vector<std::string>& env,
                              const std::string& capture_dir, const std::function<bool()>& ready, int signal);

// As run_program, with standard output a pipe whose reader has gone (its
// read end closed before the start), as after `program | head -1` once
// head has ended. Standard error is discarded; out and err stay empty.
Result run_program_with_reader_gone(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& cwd, const std::vector<std::string>& env = {});

// Where run_program_with puts the child's descriptor 0, 1 or 2: captured
// (in capture_dir/stdout and stderr), closed, a file (written from its
// start, or read for descriptor 0) or a file appended to.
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

// As run_program, with the child's standard descriptors as streams says
// (every other descriptor closed, so that a closed one stays the lowest
// free number). A child that has not ended after a minute is killed
// (signal SIGKILL in the result).
Result run_program_with(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env, const Streams& streams,
                        const std::string& capture_dir = "");

// Runs body in a forked child, standard output flushed first, and returns
// the exit code body returned; -1 when the child did not exit by itself.
int run_in_child(const std::function<int()>& body);

}  // namespace test
