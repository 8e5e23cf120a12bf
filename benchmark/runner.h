// Running the real programs as subprocesses and reading the files they leave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchrun {

struct Process {
    int exit_code = -1;  // 128 + N when killed by signal N
    double wall_s = 0;   // from the spawn to the end of the wait
    double cpu_s = 0;    // user + system time of the child
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs exe with args (argv[0] is exe) in the directory cwd, with the
// environment of this process less every KFL14_ variable, plus env
// ("NAME=value" items). Standard input is /dev/null. Throws on a spawn failure.
Process run(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd);

// The directory of the running executable.
std::string own_dir();

std::string read_file(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);

// The value of "key N" in text with one "key value" item per line
// (the counters file, the bench's state file); fallback when it is missing.
uint64_t value_of(const std::string& text, const std::string& key, uint64_t fallback);

// n with a comma between each group of three digits: 14,079,520.
std::string with_commas(uint64_t n);

}  // namespace benchrun
