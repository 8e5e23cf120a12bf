// The live progress line on a real terminal, tmux's: standard error alone
// on it (standard output to a file) and both streams on it. A message
// printed while the line is drawn (the card stopping mid-backup) begins a
// line of its own, after the letters too, no progress text is left on the screen at the end, and
// a terminal shared with the letters has the whole screen scrolling again
// once kfl14 has ended, after an error too.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int rows = 24;
const std::regex progress_text("-b [0-9]+%: [0-9]+ of 1024 KB");

std::string tmux_program()
{
    for (const char* path : {"/usr/bin/tmux", "/bin/tmux", "/usr/local/bin/tmux"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

using test::lines_of;

// One tmux server of its own with one pane of 100 x 24, running script.
class Terminal {
public:
    Terminal(std::string tmux, const std::string& dir)
        : tmux_(std::move(tmux)), dir_(dir), socket_(dir + "/tmux.sock")
    {
    }
    ~Terminal() { run({"kill-server"}); }

    test::Result run(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"-S", socket_, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_program(tmux_, all, dir_, {}, dir_ + "/tmux-call");
    }
    void start(const std::string& script)
    {
        fs::create_directories(dir_ + "/tmux-call");
        test::write_text(dir_ + "/script", script + "\ntouch " + dir_ + "/done\nsleep 120\n");
        const test::Result r =
            run({"new-session", "-d", "-x", "100", "-y", std::to_string(rows), "sh " + dir_ + "/script"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // The pane's rows as shown now; with history, every row since the start.
    std::vector<std::string> screen(bool history = false)
    {
        std::vector<std::string> args = {"capture-pane", "-p"};
        if (history) args.insert(args.end(), {"-S", "-"});
        return lines_of(run(args).out);
    }
    bool done() const { return fs::exists(dir_ + "/done"); }

private:
    std::string tmux_;
    std::string dir_;
    std::string socket_;
};

class ProgressTerminal : public testing::Test {
protected:
    void SetUp() override
    {
        tmux_ = tmux_program();
        if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed (tools/deps.sh installs it as root)";
        root_.keep_after_failure();
    }
    // A 1 MB game on a bench whose card stops answering two thirds into
    // its backup, paced to take some seconds.
    std::string make_bench(const std::string& name)
    {
        const std::string dir = root_ / name;
        fs::create_directories(dir + "/work");
        tool(dir, {"mkrom", "game.gb", "--size", "1M", "--type", "mbc5", "--ram", "128K"});
        tool(dir, {"new", dir + "/bench", "--flash", "mx16", "--rom", "game.gb"});
        tool(dir, {"set", dir + "/bench", "faults.card_dies_after", "1500000"});
        return dir;
    }
    void tool(const std::string& dir, const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string backup_command(const std::string& dir)
    {
        return "cd " + dir + "/work && KFL14_SIM=" + dir + "/bench KFL14_PACE_NS=2000 " +
               test::program_path("kfl14") + " -b back.gb";
    }
    // Watches the pane until the script is done; every row that showed the
    // progress text, as "row: text".
    std::vector<std::string> watch(Terminal& terminal)
    {
        std::vector<std::string> seen;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!terminal.done() && std::chrono::steady_clock::now() < give_up) {
            const std::vector<std::string> now = terminal.screen();
            for (size_t row = 0; row < now.size(); ++row)
                if (std::regex_search(now[row], progress_text))
                    seen.push_back(std::to_string(row) + ": " + now[row]);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(terminal.done()) << "the script did not end within a minute";
        return seen;
    }
    static void expect_no_progress_left(const std::vector<std::string>& all)
    {
        for (const std::string& l : all) EXPECT_FALSE(std::regex_search(l, progress_text)) << "left: " << l;
    }

    std::string tmux_;
    test::TempDir root_;
};

const char card_stopped[] = "kfl14: the card stopped answering on port 0x378 (EPP time-out)";

TEST_F(ProgressTerminal, StandardErrorAloneShowsAMessageOnALineOfItsOwn)
{
    const std::string dir = make_bench("alone");
    Terminal terminal(tmux_, dir);
    ASSERT_NO_FATAL_FAILURE(terminal.start(backup_command(dir) + " > out.txt; echo status $?"));
    const std::vector<std::string> seen = watch(terminal);
    EXPECT_FALSE(seen.empty()) << "the line was never drawn";

    const std::vector<std::string> all = terminal.screen(true);
    expect_no_progress_left(all);
    bool message = false;
    for (const std::string& l : all) message = message || l.rfind(card_stopped, 0) == 0;
    EXPECT_TRUE(message) << "the message does not begin a line:\n" << testing::PrintToString(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "status 1"), all.end()) << testing::PrintToString(all);
    // The letters went to the file alone.
    EXPECT_NE(test::read_text(dir + "/work/out.txt").find("rv.rv."), std::string::npos);
}

TEST_F(ProgressTerminal, ASharedTerminalKeepsTheLineOnTheLastRowAndScrollsWhollyAfterward)
{
    const std::string dir = make_bench("shared");
    Terminal terminal(tmux_, dir);
    // After kfl14, 30 lines: with the whole screen scrolling the last shows
    // on the row above the cursor's, the last row.
    ASSERT_NO_FATAL_FAILURE(terminal.start(backup_command(dir) + "; echo status $?; seq 30"));
    const std::vector<std::string> seen = watch(terminal);
    EXPECT_FALSE(seen.empty()) << "the line was never drawn";
    for (const std::string& s : seen) EXPECT_EQ(s.rfind(std::to_string(rows - 1) + ": ", 0), 0u) << s;

    const std::vector<std::string> now = terminal.screen();
    ASSERT_EQ(now.size(), static_cast<size_t>(rows));
    EXPECT_EQ(now[rows - 2], "30") << testing::PrintToString(now);
    EXPECT_EQ(now[rows - 3], "29") << testing::PrintToString(now);
    const std::vector<std::string> all = terminal.screen(true);
    expect_no_progress_left(all);
    bool message = false;
    bool letters = false;
    for (const std::string& l : all) {
        // On a line of its own, though the letters had left theirs open.
        message = message || l.rfind(card_stopped, 0) == 0;
        letters = letters || l.rfind("rv.rv.rv.", 0) == 0;
    }
    EXPECT_TRUE(message) << testing::PrintToString(all);
    EXPECT_TRUE(letters) << testing::PrintToString(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "status 1"), all.end()) << testing::PrintToString(all);
}

}  // namespace
