// kfl14-sim run as a process, in a scratch directory of its own, as the
// end-to-end cases and a developer use it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "tests/bench/bench_files.h"

namespace benchtest {

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("KFL14_BIN");
        ASSERT_TRUE(bin && *bin) << "KFL14_BIN names the folder of kfl14-sim";
        program_ = std::filesystem::absolute(std::string(bin) + "/kfl14-sim").string();
        ASSERT_EQ(::access(program_.c_str(), X_OK), 0) << program_ << " is not there: build kfl14-sim";
    }

    // memory_limit: the most address space the run may take, in bytes; 0
    // for no limit.
    Result run(const std::vector<std::string>& args, uint64_t memory_limit = 0)
    {
        std::string out_path = capture_ / "out";
        std::string err_path = capture_ / "err";
        std::vector<char*> argv;
        argv.push_back(program_.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(scratch_.path().c_str()) != 0) ::_exit(126);
            // A run that hangs (on a FIFO, say) ends with SIGALRM, 142.
            ::alarm(60);
            if (memory_limit != 0) {
                struct rlimit limit = {memory_limit, memory_limit};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            ::execv(program_.c_str(), argv.data());
            ::_exit(127);
        }
        Result r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = read_text(out_path);
        r.err = read_text(err_path);
        return r;
    }

    // An error of kfl14-sim itself: exit code 1 and one line on standard error.
    void expect_refusal(const Result& r, const std::string& named)
    {
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("kfl14-sim: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    }

    sim::Config config_of(const std::string& dir)
    {
        sim::Config config;
        std::string error;
        EXPECT_TRUE(sim::read_bench_config(dir, config, error)) << error;
        return config;
    }

    std::string program_;
    ScratchDir scratch_;  // the working directory of every run
    ScratchDir capture_;
};

}  // namespace benchtest
