// kfl14-sim run as a process in a scratch directory of its own, as the
// end-to-end cases and a developer use it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/bench/test_rom.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tooltest {

class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::filesystem::absolute(test::program_path("kfl14-sim")).string();
        ASSERT_EQ(::access(program_.c_str(), X_OK), 0) << program_ << " is not there: build kfl14-sim";
    }

    test::Result run(const std::vector<std::string>& args)
    {
        return test::run_program(program_, args, scratch_.path(), {}, capture_.path());
    }

    // As run, within memory_limit bytes of address space, so that a run
    // that would read a huge file whole fails instead. A run that hangs (on
    // a FIFO, say) ends with SIGALRM after a minute.
    test::Result run_within(const std::vector<std::string>& args, uint64_t memory_limit)
    {
        const std::string out_path = capture_ / "out";
        const std::string err_path = capture_ / "err";
        std::vector<std::string> copy = {program_};
        copy.insert(copy.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::chdir(scratch_.path().c_str()) != 0) ::_exit(126);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::alarm(60);
            if (memory_limit != 0) {
                const struct rlimit limit = {memory_limit, memory_limit};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            ::execv(program_.c_str(), argv.data());
            ::_exit(127);
        }
        test::Result r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = test::read_text(out_path);
        r.err = test::read_text(err_path);
        return r;
    }

    // An error of kfl14-sim itself: exit code 1 and one line on standard error.
    void expect_refusal(const test::Result& r, const std::string& named)
    {
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("kfl14-sim: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    }
    // The same, the line naming every part of named.
    void expect_refusal(const test::Result& r, const std::vector<std::string>& named)
    {
        ASSERT_FALSE(named.empty());
        expect_refusal(r, named.front());
        for (const std::string& part : named) EXPECT_NE(r.err.find(part), std::string::npos) << part;
    }

    // A test image made by make_test_rom, as the file name in the working directory.
    void write_rom(const std::string& name, const sim::TestRom& spec)
    {
        test::write_bytes(scratch_ / name, sim::make_test_rom(spec));
    }

    sim::Config config_of(const std::string& dir)
    {
        sim::Config config;
        std::string error;
        EXPECT_TRUE(sim::read_bench_config(dir, config, error)) << error;
        return config;
    }

    std::string program_;
    test::TempDir scratch_;  // the working directory of every run
    test::TempDir capture_;
};

}  // namespace tooltest
