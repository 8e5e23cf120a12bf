// kfl14's standard output as a pipe: every progress mark reaches the reader
// while the run goes on, and a reader that goes away stops the run cleanly.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::banner;
using test::read_text;

// kfl14 started with its standard output the write end of a pipe that the
// test reads, paced, on a bench.
class PipedRun {
public:
    PipedRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             const std::string& bench)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 2);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            std::vector<std::string> storage = {program};
            storage.insert(storage.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : storage) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::unsetenv("KFL14_TRACE");
            ::setenv("KFL14_SIM", bench.c_str(), 1);
            ::setenv("KFL14_PACE_NS", "2000", 1);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        read_end_ = fds[0];
    }
    ~PipedRun()
    {
        close_reader();
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    bool started() const { return pid_ > 0 && read_end_ >= 0; }
    int fd() const { return read_end_; }

    // Reads what is there; false at the end of the output, or when nothing
    // came for a minute (a run that hangs).
    bool read_some()
    {
        struct pollfd ready = {read_end_, POLLIN, 0};
        int polled;
        do polled = ::poll(&ready, 1, 60 * 1000);
        while (polled < 0 && errno == EINTR);
        if (polled <= 0) return false;
        char chunk[4096];
        ssize_t n;
        do n = ::read(read_end_, chunk, sizeof chunk);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        out.append(chunk, static_cast<size_t>(n));
        return true;
    }
    // Reads until the output holds text; false when it ended first.
    bool read_until(const std::string& text)
    {
        while (out.find(text) == std::string::npos)
            if (!read_some()) return false;
        return true;
    }
    bool running()
    {
        if (ended_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = true;
        status_ = status;
        return false;
    }
    int wait()
    {
        if (!ended_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
            ended_ = true;
        }
        return status_;
    }
    void close_reader()
    {
        if (read_end_ >= 0) ::close(read_end_);
        read_end_ = -1;
    }

    std::string out;

private:
    pid_t pid_ = -1;
    int read_end_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

class LiveOutput : public testing::Test {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        fs::create_directories(work());
        sim_tool({"mkrom", "game.gb", "--size", "128K", "--type", "0x1B"});
        sim_tool({"new", bench(), "--rom", "game.gb"});
    }
    void sim_tool(const std::vector<std::string>& args)
    {
        const test::Result r = test::run_program(test::program_path("kfl14-sim"), args, work());
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string work() const { return root_ / "work"; }
    std::string bench() const { return root_ / "bench"; }

    test::TempDir root_;
};

// The backup goes into a FIFO that the test opens at once (the run opens
// it for writing only, and waits for a reader) but drains only once it has
// seen the first progress mark: the FIFO holds 64 KB, four banks, so until
// then the run cannot get past its fifth bank, let alone end. The mark must
// have come through the pipe while the run was held there.
TEST_F(LiveOutput, ProgressReachesAPipeWhileTheRunGoesOn)
{
    const std::string fifo = work() + "/back.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const int backup = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(backup, 0) << std::strerror(errno);
    PipedRun run(test::program_path("kfl14"), {"-b", "back.fifo"}, work(), bench());
    ASSERT_TRUE(run.started());

    ASSERT_TRUE(run.read_until("rv")) << "the run ended before its first progress mark: " << run.out;
    EXPECT_TRUE(run.running()) << "the first mark came only as the run ended";
    EXPECT_EQ(run.out.find("Backup Rom success"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.rfind(banner, 0), 0u) << "the banner and the header came first: " << run.out;
    EXPECT_NE(run.out.find("Rom size(2) = 1MBit = 128kB = 8 banks\n"), std::string::npos) << run.out;

    // Drain the FIFO and the output together until both end: the FIFO
    // reads as ended once the run, its only writer, has gone.
    std::string saved;
    bool output_open = true;
    for (;;) {
        struct pollfd fds[2] = {{backup, POLLIN, 0}, {run.fd(), POLLIN, 0}};
        ::poll(fds, output_open ? 2 : 1, 100);
        char chunk[16384];
        const ssize_t n = ::read(backup, chunk, sizeof chunk);
        if (n > 0) saved.append(chunk, static_cast<size_t>(n));
        if (output_open && fds[1].revents != 0) output_open = run.read_some();
        if (!output_open && n == 0) break;
    }
    ::close(backup);

    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(run.out.find("rv.rv.rv.rv.rv.rv.rv.rv.Backup Rom success\n"), std::string::npos) << run.out;
    EXPECT_EQ(saved, read_text(work() + "/game.gb"));
}

// A reader that goes away in the middle of a run stops it at its next mark:
// the run ends itself with 128 + SIGPIPE, the card put back to idle and the
// bench saved, with no misuse of the hardware.
TEST_F(LiveOutput, AReaderThatGoesStopsTheRunCleanly)
{
    PipedRun run(test::program_path("kfl14"), {"-v", "game.gb"}, work(), bench());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.read_until("Game Name = KFL14 TEST\nv")) << run.out;
    EXPECT_TRUE(run.running());
    run.close_reader();

    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    const std::string state = read_text(bench() + "/state");
    EXPECT_NE(state.find("\ncard.mode 0x0\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\ncard.control 0x4\n"), std::string::npos) << state;
    EXPECT_FALSE(fs::exists(bench() + "/misuse.log"));
}

}  // namespace
