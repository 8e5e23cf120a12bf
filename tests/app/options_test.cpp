#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/state.h"
#include "tests/support/param_names.h"
#include "tests/support/program_texts.h"

namespace {

struct OptionCase {
    std::vector<std::string> args;  // without the program name
    uint8_t status;                 // 1: the usage text follows
    uint8_t cmd;
    const char* file;  // nullptr: no file name
    uint8_t pocket_camera;
    uint8_t bank;
    uint8_t bank_before = 0;  // sram_bank_num from an earlier run of the parser
};

const OptionCase option_cases[] = {
    {{}, 0, 'w', nullptr, 0, 0},
    {{"game.gb"}, 0, 'w', "game.gb", 0, 0},
    {{"-l", "game.gb"}, 0, 'w', "game.gb", 0, 0},
    {{"game.gb", "-l"}, 0, 'w', "game.gb", 0, 0},
    {{"-e", "-l", "game.gb"}, 0, 'e', "game.gb", 0, 0},
    {{"-c", "-l"}, 0, 'c', nullptr, 0, 0},
    {{"-lsa", "s.sav"}, 0, 'L', "s.sav", 0, 0},
    {{"-lsc", "s.sav"}, 0, 'L', "s.sav", 1, 0},
    {{"-lsc", "-bsa", "s.sav"}, 0, 'R', "s.sav", 1, 0},
    {{"-bsc", "-lsa"}, 0, 'L', nullptr, 1, 0},
    {{"-ls12"}, 0, 'l', nullptr, 0, 12},
    {{"-ls123"}, 0, 'l', nullptr, 0, 12},
    {{"-ls7x"}, 0, 'l', nullptr, 0, 7},
    {{"-ls09"}, 0, 'l', nullptr, 0, 9},
    {{"-ls99"}, 0, 'l', nullptr, 0, 99},
    {{"-lsx"}, 0, 'l', nullptr, 0, 0},
    {{"-lsx"}, 0, 'l', nullptr, 0, 6, 6},
    {{"-ls5", "-lsx"}, 0, 'l', nullptr, 0, 5},
    {{"-ls5", "-bsx"}, 0, 'r', nullptr, 0, 5},
    {{"-lsx5"}, 0, 'l', nullptr, 0, 0},
    {{"-lsA"}, 0, 'l', nullptr, 0, 0},
    {{"-lsab"}, 0, 'l', nullptr, 0, 0},
    {{"-b", "out.gb"}, 0, 'b', "out.gb", 0, 0},
    {{"-ba"}, 0, 'B', nullptr, 0, 0},
    {{"-bsa"}, 0, 'R', nullptr, 0, 0},
    {{"-bsc"}, 0, 'R', nullptr, 1, 0},
    {{"-bs3", "b.sav"}, 0, 'r', "b.sav", 0, 3},
    {{"-bs15"}, 0, 'r', nullptr, 0, 15},
    {{"-ts"}, 0, 't', nullptr, 0, 0},
    {{"-tsf"}, 0, 'T', nullptr, 0, 0},
    {{"-ta", "game.gb"}, 0, 'A', "game.gb", 0, 0},
    {{"-c", "game.gb"}, 0, 'c', "game.gb", 0, 0},
    {{"-e"}, 0, 'e', nullptr, 0, 0},
    {{"-i"}, 0, 'i', nullptr, 0, 0},
    {{"-v", "game.gb"}, 0, 'v', "game.gb", 0, 0},
    {{"-i", "-e", "-v"}, 0, 'v', nullptr, 0, 0},
    {{""}, 0, 'w', "", 0, 0},
    // Forms that break the grammar.
    {{"-ls"}, 1, 'w', nullptr, 0, 0},
    {{"-bs"}, 1, 'w', nullptr, 0, 0},
    {{"-t"}, 1, 'w', nullptr, 0, 0},
    {{"-"}, 1, 'w', nullptr, 0, 0},
    {{"-E"}, 1, 'w', nullptr, 0, 0},
    {{"-L"}, 1, 'w', nullptr, 0, 0},
    {{"-LSA"}, 1, 'w', nullptr, 0, 0},
    {{"-tsx"}, 1, 'w', nullptr, 0, 0},
    {{"-tsff"}, 1, 'w', nullptr, 0, 0},
    {{"-bax"}, 1, 'w', nullptr, 0, 0},
    {{"-vv"}, 1, 'w', nullptr, 0, 0},
    {{"-ll"}, 1, 'w', nullptr, 0, 0},
    {{"-lx"}, 1, 'w', nullptr, 0, 0},
    {{"-a"}, 1, 'w', nullptr, 0, 0},
    {{"--"}, 1, 'w', nullptr, 0, 0},
    {{"a.gb", "b.gb"}, 1, 'w', "a.gb", 0, 0},
    // Reading stops at the first argument that breaks the grammar.
    {{"-x", "-e"}, 1, 'w', nullptr, 0, 0},
    {{"a.gb", "b.gb", "-e"}, 1, 'w', "a.gb", 0, 0},
    {{"-lsc", "-E", "-bs3"}, 1, 'L', nullptr, 1, 0},
    {{"-ls4", "-vv", "-ls8", "x"}, 1, 'l', nullptr, 0, 4},
};

void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << '{';
    for (const std::string& arg : c.args) *os << " \"" << arg << '"';
    *os << " }";
}

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, ReadsTheCommandLine)
{
    const OptionCase& c = GetParam();
    reset_state();
    cmd = 'Z';
    sram_bank_num = c.bank_before;
    std::vector<std::string> storage = {"kfl14"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    EXPECT_EQ(read_options(static_cast<int>(storage.size()), argv.data()), c.status);
    EXPECT_EQ(cmd, c.cmd) << "cmd '" << char(cmd) << "'";
    if (c.file) {
        ASSERT_NE(file_name, nullptr);
        EXPECT_STREQ(file_name, c.file);
    } else {
        EXPECT_EQ(file_name, nullptr);
    }
    EXPECT_EQ(pocket_camera, c.pocket_camera);
    EXPECT_EQ(sram_bank_num, c.bank);
}

// The arguments in order: an option without its dash ("-" and "--" as
// "dash"), a file name after "file"; then the bank an earlier run left.
std::string case_name(const testing::TestParamInfo<OptionCase>& info)
{
    std::string name;
    for (const std::string& arg : info.param.args) {
        if (!name.empty()) name += '_';
        if (arg == "-" || arg == "--")
            name += arg == "-" ? "dash" : "dash_dash";
        else if (arg.size() > 1 && arg[0] == '-')
            name += test::name_of_text(arg.substr(1));
        else
            name += "file_" + test::name_of_text(arg);
    }
    if (name.empty()) name = "no_arguments";
    if (info.param.bank_before != 0) name += "_after_bank_" + std::to_string(info.param.bank_before);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Grammar, Options, testing::ValuesIn(option_cases), case_name);

TEST(OptionsUsage, PrintsThirteenLinesOnStandardError)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_usage();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, test::usage_text);
}

}  // namespace
