// The live progress line on benches: drawn on standard error with
// --progress (standard error is no terminal here), redrawn in place and
// cleared before the command's last line; standard output the same byte
// for byte with and without it; --no-progress and the default on a file
// draw none.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool programmed;    // the bench's flash holds the image
    const char* whole;  // the KB the line counts to
};

const Case cases[] = {
    {"write", {"-l", "game.gb"}, false, "256"},
    {"verify", {"-v", "game.gb"}, true, "256"},
    // The header's 256 KB, not the 2 MB chip.
    {"backup", {"-b", "back.gb"}, true, "256"},
    {"backup_all", {"-ba", "all.gb"}, true, "2048"},
    {"sram_save", {"-bsa", "save.sav"}, true, "128"},
    {"sram_load", {"-lsa", "load.sav"}, true, "128"},
    {"sram_test", {"-tsf"}, true, "128"},
    // The saves learn their size from the header's RAM size code.
    {"backup_save", {"--backup-save", "game.sav"}, true, "128"},
    {"restore_save", {"--restore-save", "load.sav"}, true, "128"},
};

class ProgressLine : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { root_.keep_after_failure(); }
    void make_bench(const std::string& dir, bool programmed)
    {
        fs::create_directories(dir + "/work");
        tool(dir, {"mkrom", "game.gb", "--size", "256K", "--type", "mbc5", "--ram", "128K"});
        test::write_text(dir + "/work/load.sav", std::string(131072, '\x5a'));
        std::vector<std::string> args = {"new", dir + "/bench", "--flash", "mx16"};
        if (programmed) args.insert(args.end(), {"--rom", "game.gb"});
        tool(dir, args);
    }
    void tool(const std::string& dir, const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, dir + "/work", {}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // The run's standard output and its whole standard error, raw.
    std::pair<std::string, std::string> kfl14(const std::string& dir, std::vector<std::string> args)
    {
        const test::Result r = test::run_program(test::program_path("kfl14"), args, dir + "/work",
                                                 {"KFL14_SIM=" + dir + "/bench", "KFL14_PACE_NS=4000"}, dir);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        return {r.out, test::read_text(dir + "/stderr")};
    }
    test::TempDir root_;
};

TEST_P(ProgressLine, IsDrawnInPlaceAndLeavesStandardOutputAlone)
{
    const Case& c = GetParam();
    std::vector<std::pair<std::string, std::string>> runs;
    for (const char* how : {"--progress", "--no-progress", ""}) {
        const std::string dir = root_ / (std::string("run") + std::to_string(runs.size()));
        make_bench(dir, c.programmed);
        std::vector<std::string> args = c.args;
        if (*how) args.insert(args.begin(), how);
        runs.push_back(kfl14(dir, args));
    }
    const auto& [shown_out, shown_err] = runs[0];
    EXPECT_EQ(shown_out, runs[1].first) << "--progress changed standard output";
    EXPECT_EQ(shown_out, runs[2].first);
    for (size_t n : {1u, 2u}) EXPECT_EQ(runs[n].second.find('\r'), std::string::npos) << runs[n].second;

    // Each drawing replaces the one before: "\r", the text, the rest of the
    // terminal's line cleared; the last clears the line before what follows.
    const std::string option = c.args[0];
    const std::regex drawing("\r" + option + " ([0-9]+)%: ([0-9]+) of " + c.whole +
                             " KB, [0-9]+ KB/s, [0-9]+ s left\x1b\\[K");
    size_t count = 0;
    int last_percent = -1;
    for (auto it = std::sregex_iterator(shown_err.begin(), shown_err.end(), drawing);
         it != std::sregex_iterator(); ++it) {
        const int percent = std::stoi((*it)[1]);
        EXPECT_GE(percent, last_percent) << "the part done went back";
        EXPECT_LT(percent, 100);
        last_percent = percent;
        ++count;
    }
    EXPECT_GE(count, 2u) << shown_err;
    const size_t cleared = shown_err.rfind("\r\x1b[K");
    ASSERT_NE(cleared, std::string::npos) << shown_err;
    EXPECT_EQ(shown_err.find('\r', cleared + 1), std::string::npos) << "drawn after it was cleared";
    // What is left once the drawings are taken out: the lines of the run
    // without them (the times taken aside).
    std::string rest = std::regex_replace(shown_err, std::regex("\r[^\r\n]*\x1b\\[K"), "");
    const std::regex took("kfl14: " + option + " took [^\n]*\n");
    EXPECT_EQ(std::regex_replace(rest, took, ""), std::regex_replace(runs[1].second, took, ""));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressLine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// An erase tells no progress: while the chip stays busy (for as many of
// its status reads as the bench holds it), the line shows the time since
// the start, redrawn as the erase polls, with no percentage (the model
// gives no time for a 16-Mbit erase), and is cleared at the end.
TEST(ErasingLine, ShowsTheTimeWhileTheChipIsBusyAndLeavesStandardOutputAlone)
{
    test::TempDir root;
    root.keep_after_failure();
    std::vector<std::pair<std::string, std::string>> runs;
    for (const char* how : {"--progress", "--no-progress"}) {
        const std::string dir = root / (std::string("run") + std::to_string(runs.size()));
        fs::create_directories(dir + "/work");
        const test::Result made =
            test::run_program(test::program_path("kfl14-sim"),
                              {"new", dir + "/bench", "--flash", "mx16", "--erase-busy-reads", "300000"},
                              dir + "/work", {}, dir);
        ASSERT_EQ(made.code, 0) << made.err;
        const test::Result r = test::run_program(test::program_path("kfl14"), {how, "-e"}, dir + "/work",
                                                 {"KFL14_SIM=" + dir + "/bench", "KFL14_PACE_NS=4000"}, dir);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        runs.push_back({r.out, test::read_text(dir + "/stderr")});
    }
    const auto& [shown_out, shown_err] = runs[0];
    EXPECT_NE(shown_out.find("erase ok"), std::string::npos) << shown_out;
    EXPECT_EQ(shown_out, runs[1].first) << "--progress changed standard output";
    EXPECT_EQ(runs[1].second.find('\r'), std::string::npos) << runs[1].second;

    const std::regex drawing("\r-e erasing: ([0-9]+(\\.[0-9])?) s\x1b\\[K");
    size_t count = 0;
    double last = -1;
    for (auto it = std::sregex_iterator(shown_err.begin(), shown_err.end(), drawing);
         it != std::sregex_iterator(); ++it) {
        const double seconds = std::stod((*it)[1]);
        EXPECT_GE(seconds, last) << "the time went back";
        last = seconds;
        ++count;
    }
    EXPECT_GE(count, 2u) << shown_err;
    EXPECT_EQ(shown_err.find('%'), std::string::npos) << shown_err;
    const size_t cleared = shown_err.rfind("\r\x1b[K");
    ASSERT_NE(cleared, std::string::npos) << shown_err;
    EXPECT_EQ(shown_err.find('\r', cleared + 1), std::string::npos) << "drawn after it was cleared";
    std::string rest = std::regex_replace(shown_err, std::regex("\r[^\r\n]*\x1b\\[K"), "");
    const std::regex took("kfl14: -e took [^\n]*\n");
    EXPECT_EQ(std::regex_replace(rest, took, ""), std::regex_replace(runs[1].second, took, ""));
}

}  // namespace
