/*
 * Runs the command-line parser over tables of argument lists and compares what it leaves behind. A
 * row of the grammar table is copied into writable strings behind the program name, read by
 * read_options, and judged by the returned status and by cmd, file_name, pocket_camera and
 * sram_bank_num. Those four are globals, so the test resets them before the parser runs. The usage
 * tests capture the output streams instead: one compares the whole usage text, the other hands the
 * result of parse_command_line to print_usage_reason and compares the line it prints.
 */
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

// One command line and the state expected after it. For a refused line the fields describe what
// the arguments before the refused one had set: "-ls5", "-lsx" ends with status 1, cmd 'l' and
// bank 5. Where nothing was set, cmd is expected as 'w'.
struct OptionCase {
    std::vector<std::string> args;  // without the program name
    uint8_t status = 0;             // 1: the usage text follows
    uint8_t cmd;
    const char* file = nullptr;  // nullptr: no file name
    uint8_t pocket_camera = 0;
    uint8_t bank = 0;
    uint8_t bank_before = 0;  // sram_bank_num from an earlier run of the parser
};

// At most two digits of a bank number count, though all characters behind the option must be
// digits: "-ls123" gives 12, "-ls0123456789" gives 01, which is 1, and "-ls7x" is refused. The
// camera flag stays once set: "-bsc", "-lsa" takes 'L' from the second option and keeps the 1 from
// the first. "-l" changes no command, so "-e", "-l" stays 'e'.
const OptionCase option_cases[] = {
    {.args = {}, .cmd = 'w'},
    {.args = {"game.gb"}, .cmd = 'w', .file = "game.gb"},
    {.args = {"-l", "game.gb"}, .cmd = 'w', .file = "game.gb"},
    {.args = {"game.gb", "-l"}, .cmd = 'w', .file = "game.gb"},
    {.args = {"-e", "-l", "game.gb"}, .cmd = 'e', .file = "game.gb"},
    {.args = {"-c", "-l"}, .cmd = 'c'},
    {.args = {"-lsa", "s.sav"}, .cmd = 'L', .file = "s.sav"},
    {.args = {"-lsc", "s.sav"}, .cmd = 'L', .file = "s.sav", .pocket_camera = 1},
    {.args = {"-lsc", "-bsa", "s.sav"}, .cmd = 'R', .file = "s.sav", .pocket_camera = 1},
    {.args = {"-bsc", "-lsa"}, .cmd = 'L', .pocket_camera = 1},
    {.args = {"-ls12"}, .cmd = 'l', .bank = 12},
    {.args = {"-ls123"}, .cmd = 'l', .bank = 12},
    {.args = {"-ls09"}, .cmd = 'l', .bank = 9},
    {.args = {"-ls99"}, .cmd = 'l', .bank = 99},
    {.args = {"-ls0123456789"}, .cmd = 'l', .bank = 1},
    {.args = {"-bs123"}, .cmd = 'r', .bank = 12},
    {.args = {"-b", "out.gb"}, .cmd = 'b', .file = "out.gb"},
    {.args = {"-ba"}, .cmd = 'B'},
    {.args = {"-bsa"}, .cmd = 'R'},
    {.args = {"-bsc"}, .cmd = 'R', .pocket_camera = 1},
    {.args = {"-bs3", "b.sav"}, .cmd = 'r', .file = "b.sav", .bank = 3},
    {.args = {"-bs15"}, .cmd = 'r', .bank = 15},
    {.args = {"-ts"}, .cmd = 't'},
    {.args = {"-tsf"}, .cmd = 'T'},
    {.args = {"-ta", "game.gb"}, .cmd = 'A', .file = "game.gb"},
    {.args = {"-c", "game.gb"}, .cmd = 'c', .file = "game.gb"},
    {.args = {"-e"}, .cmd = 'e'},
    {.args = {"-i"}, .cmd = 'i'},
    {.args = {"-v", "game.gb"}, .cmd = 'v', .file = "game.gb"},
    {.args = {"-i", "-e", "-v"}, .cmd = 'v'},
    {.args = {""}, .cmd = 'w', .file = ""},
    // Forms that break the grammar.
    {.args = {"-ls"}, .status = 1, .cmd = 'w'},
    {.args = {"-bs"}, .status = 1, .cmd = 'w'},
    {.args = {"-t"}, .status = 1, .cmd = 'w'},
    {.args = {"-"}, .status = 1, .cmd = 'w'},
    {.args = {"-E"}, .status = 1, .cmd = 'w'},
    {.args = {"-L"}, .status = 1, .cmd = 'w'},
    {.args = {"-LSA"}, .status = 1, .cmd = 'w'},
    {.args = {"-tsx"}, .status = 1, .cmd = 'w'},
    {.args = {"-tsff"}, .status = 1, .cmd = 'w'},
    {.args = {"-bax"}, .status = 1, .cmd = 'w'},
    {.args = {"-vv"}, .status = 1, .cmd = 'w'},
    {.args = {"-ll"}, .status = 1, .cmd = 'w'},
    {.args = {"-lx"}, .status = 1, .cmd = 'w'},
    {.args = {"-a"}, .status = 1, .cmd = 'w'},
    {.args = {"--"}, .status = 1, .cmd = 'w'},
    {.args = {"a.gb", "b.gb"}, .status = 1, .cmd = 'w', .file = "a.gb"},
    // A bank option with anything but digits behind it would run on a bank
    // the user did not name ("-lsn" as the usage text writes it).
    {.args = {"-ls7x"}, .status = 1, .cmd = 'w'},
    {.args = {"-lsn"}, .status = 1, .cmd = 'w'},
    {.args = {"-bsn"}, .status = 1, .cmd = 'w'},
    {.args = {"-bsA"}, .status = 1, .cmd = 'w'},
    {.args = {"-lsab"}, .status = 1, .cmd = 'w'},
    {.args = {"-lsc1"}, .status = 1, .cmd = 'w'},
    {.args = {"-lsx5"}, .status = 1, .cmd = 'w'},
    {.args = {"-ls 3"}, .status = 1, .cmd = 'w'},
    {.args = {"-ls5", "-lsx"}, .status = 1, .cmd = 'l', .bank = 5},
    {.args = {"-lsx"}, .status = 1, .cmd = 'w', .bank = 6, .bank_before = 6},
    // Reading stops at the first argument that breaks the grammar.
    {.args = {"-x", "-e"}, .status = 1, .cmd = 'w'},
    {.args = {"a.gb", "b.gb", "-e"}, .status = 1, .cmd = 'w', .file = "a.gb"},
    {.args = {"-lsc", "-E", "-bs3"}, .status = 1, .cmd = 'L', .pocket_camera = 1},
    {.args = {"-ls4", "-vv", "-ls8", "x"}, .status = 1, .cmd = 'l', .bank = 4},
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of OptionCase.
// The quotes keep an empty argument visible: { "" } is one argument, { } is none.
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
    // No row expects 'Z', so the parser has to set cmd itself, also for an empty or refused line.
    cmd = 'Z';
    // A refused bank option must not touch the bank: with 6 here, "-lsx" has to leave 6.
    sram_bank_num = c.bank_before;
    // The strings are complete before their addresses are taken, because growing the vector
    // afterwards could move them. They outlive the checks, which read file_name as a pointer that
    // may refer to one of them.
    std::vector<std::string> storage = {"kfl14"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    EXPECT_EQ(read_options(static_cast<int>(storage.size()), argv.data()), c.status);
    EXPECT_EQ(cmd, c.cmd) << "cmd '" << char(cmd) << "'";
    // Tests the pointer, not the length: an empty argument counts as a file name, so that row
    // expects a non-null, empty string.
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
    // The bank is part of the row's input. Putting it in the name keeps two rows with the same
    // arguments apart, as GoogleTest requires distinct names within a suite; bank 6 adds
    // "_after_bank_6".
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

struct ReasonCase {
    std::vector<std::string> args;
    const char* line;
};

// The first argument that breaks the grammar is the one named: in "a.gb", "-e", "b.gb", "-x" the
// line is about b.gb and "-x" is not reached. An empty command line gets a reason as well,
// although read_options gives it status 0.
const ReasonCase reason_cases[] = {
    {.args = {},
     .line =
         "kfl14: no command was given: name an option and a file, as in kfl14 -c game.gb; kfl14 --help shows "
         "every command\n"},
    {.args = {"-lsn", "bank3.sav"},
     .line = "kfl14: -lsn: the bank number behind -ls is decimal digits only, as in -ls3; kfl14 --help shows "
             "every command\n"},
    {.args = {"-e", "-bs2x"},
     .line =
         "kfl14: -bs2x: the bank number behind -bs is decimal digits only, as in -bs3; kfl14 --help shows "
         "every command\n"},
    {.args = {"-bs"},
     .line = "kfl14: -bs: the bank number behind -bs is decimal digits only, as in -bs3; kfl14 --help shows "
             "every command\n"},
    {.args = {"a.gb", "-e", "b.gb", "-x"},
     .line = "kfl14: b.gb is a second file name after a.gb: a run takes one file\n"},
    {.args = {"-v", "-x", "-y"},
     .line = "kfl14: -x is not an option of kfl14: kfl14 --help shows every command\n"},
    {.args = {"--verbosity"},
     .line = "kfl14: --verbosity is not an option of kfl14: kfl14 --help shows every command\n"},
    {.args = {"-h"}, .line = "kfl14: kfl14 --help shows every command, option and environment variable\n"},
};

// One line that names what broke the grammar, the first such argument.
TEST(OptionsUsage, NamesWhatBrokeTheGrammar)
{
    for (const ReasonCase& c : reason_cases) {
        std::vector<std::string> storage = {"kfl14"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        print_usage_reason(parse_command_line(static_cast<int>(storage.size()), argv.data()));
        // Compares the whole captured text, so a second line would fail as well.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

}  // namespace
