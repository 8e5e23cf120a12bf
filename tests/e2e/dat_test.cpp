// The real binaries on a bench: a dump checked against the DAT that
// kfl14-sim writes for the bench's game, the report kept with it, and the
// DATs refused before the card is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs kfl14 as a separate process on simulated benches and compares its exit code, its whole
// standard error and its report with what a table row expects. The DATs come from kfl14-sim
// itself: one for the bench's own game, which must match, and one for another ROM, which must not.
// Each row's command is also run without the DAT options, unless it is a usage error, to show that
// they leave standard output alone. A second fixture reuses the same directories for DATs that
// must be refused. This string is how messages and reports name the matching entry and its DAT.
const std::string game = "\"KFL14 TEST (kfl14-sim bench)\" in kfl14-sim bench (1)";

// The err text is the complete standard error, compared exactly once its marks are filled in. An
// empty report means that report.txt is not read at all; otherwise only the keys listed are
// compared, besides the hashes and size, which are checked for every such row.
struct Case {
    const char* name;
    std::vector<std::string> bench;  // more options of "kfl14-sim new"
    std::vector<std::string> args;   // "{root}" is the case's directory
    // In these rows 0 goes with a match or a command that ignores the DAT, 3 with a dump no DAT
    // lists, and 2 with a usage error.
    int code;
    std::string err;                                 // "{hashes NAME}" is the hash line of work/NAME
    std::map<std::string, std::string> report = {};  // keys of work/report.txt and their values
    std::vector<std::string> env = {};
};

// Built from game, so it has to stay below it: initialization follows the order of the file.
const std::string good_back = "kfl14: back.gb is a good dump: it matches " + game + ", status verified\n";

// The ROM has 65536 bytes in 4 banks of 0x4000, which gives the bank a flaky byte is reported in:
// 0x4005 / 0x4000 is bank 0x01 and 0xc123 / 0x4000 is bank 0x03. With -ba the file is the whole
// chip of 2097152 bytes, which no entry lists, so a second lookup of the first 65536 bytes finds
// the game and the exit code is still 0.
const Case cases[] = {
    {.name = "backup_matches",
     .bench = {},
     .args = {"-b", "back.gb", "--dat", "bench.dat", "--report", "report.txt"},
     .code = 0,
     .err = "{hashes back.gb}" + good_back,
     .report = {{"command", "-b"},
                {"backend", "bench"},
                {"mode", "EPP"},
                {"flash-chip", "Macronix 16-Mbit"},
                {"title", "KFL14 TEST"},
                {"rom-size", "0x01 (65536 bytes)"},
                {"banks-read-differently", "none"},
                {"verdict", "good dump: " + game + ", status verified"}}},
    {.name = "options_before_the_command",
     .bench = {},
     .args = {"--dat=bench.dat", "--report=report.txt", "-b", "back.gb"},
     .code = 0,
     .err = "{hashes back.gb}" + good_back,
     .report = {{"size", "65536"}}},
    {.name = "flaky_bank_still_matches_as_first_read",
     .bench = {"--flaky-rom-byte", "0x4005"},
     .args = {"-b", "back.gb", "--dat", "bench.dat", "--report", "report.txt"},
     .code = 0,
     .err =
         "kfl14: 1 of the 4 banks read differently twice (each X): they were saved as first read; clean the "
         "cartridge's contacts and back it up again\n{hashes back.gb}" +
         good_back,
     .report = {{"banks-read-differently", "0x01"}}},
    {.name = "flaky_bank_of_an_unlisted_cartridge",
     .bench = {"--flaky-rom-byte", "0xc123"},
     .args = {"-b", "back.gb", "--dat", "other.dat", "--report", "report.txt"},
     .code = 3,
     .err =
         "kfl14: 1 of the 4 banks read differently twice (each X): they were saved as first read; clean the "
         "cartridge's contacts and back it up again\n{hashes back.gb}"
         "kfl14: back.gb matches no entry of kfl14-sim bench (1): a bad dump, or a cartridge the DAT does not "
         "list (a prototype, homebrew, a new release); its header says title \"KFL14 TEST\", global checksum "
         "{checksum} stored and {checksum} computed; banks read differently twice: 0x03\n",
     .report = {{"banks-read-differently", "0x03"}, {"verdict", "no match in kfl14-sim bench (1)"}}},
    {.name = "whole_chip_matches_by_its_announced_part",
     .bench = {},
     .args = {"-ba", "all.gb", "--dat", "bench.dat", "--report", "report.txt"},
     .code = 0,
     .err = "{hashes all.gb}{hashes all.gb 65536}kfl14: all.gb, its first 65536 bytes (the size its header "
            "announces) is a good dump: it matches " +
            game + ", status verified\n",
     .report = {{"size", "2097152"},
                {"announced-size", "65536"},
                {"verdict", "no match in kfl14-sim bench (1)"},
                {"announced-verdict", "good dump: " + game + ", status verified"}}},
    // The text form of the same DAT, as emulator front-ends ship it.
    {.name = "backup_matches_a_clrmamepro_dat",
     .bench = {},
     .args = {"-b", "back.gb", "--dat", "bench.cmp.dat", "--report", "report.txt"},
     .code = 0,
     .err = "{hashes back.gb}" + good_back,
     .report = {{"verdict", "good dump: " + game + ", status verified"}}},
    {.name = "check_of_an_unlisted_file_in_a_clrmamepro_dat",
     .bench = {},
     .args = {"-c", "game.gb", "--dat", "other.cmp.dat"},
     .code = 3,
     .err =
         "{hashes game.gb}kfl14: game.gb matches no entry of kfl14-sim bench (1): a bad dump, or a cartridge the "
         "DAT does not list (a prototype, homebrew, a new release); its header says title \"KFL14 TEST\", global "
         "checksum {checksum} stored and {checksum} computed\n"},
    {.name = "verify_and_check_look_the_file_up",
     .bench = {},
     .args = {"-v", "game.gb", "--dat", "other.dat", "--dat", "bench.dat"},
     .code = 0,
     .err = "{hashes game.gb}kfl14: game.gb is a good dump: it matches " + game + ", status verified\n"},
    {.name = "check_of_an_unlisted_file",
     .bench = {},
     .args = {"-c", "game.gb", "--dat", "other.dat"},
     .code = 3,
     .err =
         "{hashes game.gb}kfl14: game.gb matches no entry of kfl14-sim bench (1): a bad dump, or a cartridge the "
         "DAT does not list (a prototype, homebrew, a new release); its header says title \"KFL14 TEST\", global "
         "checksum {checksum} stored and {checksum} computed\n"},
    {.name = "kfl14_dat_lists_several",
     .bench = {},
     .args = {"-c", "game.gb"},
     .code = 0,
     .err = "{hashes game.gb}kfl14: game.gb is a good dump: it matches " + game + ", status verified\n",
     .env = {"KFL14_DAT={root}/work/other.dat:{root}/work/bench.dat"}},
    {.name = "other_commands_run_without_them",
     .bench = {},
     .args = {"-i", "--dat", "bench.dat"},
     .code = 0,
     .err =
         "kfl14: --dat and --report apply to -b, -ba, -v, -c, --backup-save and --restore-save: this command is run "
         "without them\n"},
    {.name = "dat_without_a_file_names_what_it_needs",
     .bench = {},
     .args = {"-b", "back.gb", "--dat"},
     .code = 2,
     .err = test::usage_text +
            "kfl14: --dat needs a value, the DAT file to look the dump up in: --dat FILE or --dat=FILE\n"},
    {.name = "report_without_a_file_names_what_it_needs",
     .bench = {},
     .args = {"-b", "back.gb", "--report="},
     .code = 2,
     .err = test::usage_text +
            "kfl14: --report needs a value, the file to write the dump's facts into: --report FILE or "
            "--report=FILE\n"},
};

// The Logiqx DAT that kfl14-sim writes, in the ClrMamePro text form.
std::string as_clrmamepro(const std::string& xml)
{
    // Takes the first element of that name, which for "name" must be the header's. The 2 added to
    // the length covers the angle brackets: "<name>" is 4 + 2 = 6 characters. Both helpers need
    // the name to be present, as nothing tests the result of find.
    const auto element = [&xml](const std::string& name) {
        const size_t from = xml.find("<" + name + ">") + name.size() + 2;
        return xml.substr(from, xml.find("</" + name + ">") - from);
    };
    // The space in front keeps a name from matching the tail of a longer one. The 3 added covers
    // that space, the equals sign and the opening quote, so for md5 the value starts 6 characters
    // on.
    const auto attribute = [](const std::string& text, const std::string& name) {
        const size_t from = text.find(" " + name + "=\"") + name.size() + 3;
        return text.substr(from, text.find('"', from) - from);
    };
    std::string text =
        "clrmamepro (\n\tname \"" + element("name") + "\"\n\tversion " + element("version") + "\n)\n";
    // The step of one at the end moves past the entry just handled; without it find would return
    // the same position for ever.
    for (size_t at = 0; (at = xml.find("<game ", at)) != std::string::npos; ++at) {
        const std::string entry = xml.substr(at, xml.find("</game>", at) - at);
        // Cut from the rom element on, so that its name attribute is the file's. In the whole
        // entry the first name is the game's.
        const std::string rom = entry.substr(entry.find("<rom "));
        // Names are quoted because they hold spaces, the other values are single words. The status
        // attribute is called flags in this form.
        text += "\ngame (\n\tname \"" + attribute(entry, "name") + "\"\n\trom ( name \"" +
                attribute(rom, "name") + "\" size " + attribute(rom, "size") + " crc " +
                attribute(rom, "crc") + " md5 " + attribute(rom, "md5") + " sha1 " + attribute(rom, "sha1") +
                " flags " + attribute(rom, "status") + " )\n)\n";
    }
    return text;
}

// Everything lives below one temporary directory: work holds the files and is where the programs
// run, and the benches stand beside it.
class DatRun : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        // Must come before the first tool call, which runs in this directory and writes its ROM
        // there by a relative name.
        fs::create_directories(work());
        tool({"mkrom", "game.gb", "--size", "64K"});
        // The same size as game.gb but made with another seed, so the DAT written from it does not
        // list the dumps of game.gb.
        tool({"mkrom", "other.gb", "--size", "64K", "--seed", "7"});
        // A DAT of another game: a bench holding other.gb writes it.
        tool({"new", root_ / "other", "--flash", "mx16", "--rom", "other.gb"});
        test::write_text(work() + "/other.dat", tool({"dat", root_ / "other"}));
        test::write_text(work() + "/other.cmp.dat", as_clrmamepro(test::read_text(work() + "/other.dat")));
    }
    std::string work() const { return root_ / "work"; }
    std::string tool(const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, work(), {}, root_.path());
        // An EXPECT, since ASSERT macros return without a value and cannot be used in a function
        // that returns a string.
        EXPECT_EQ(r.code, 0) << "kfl14-sim " << args[0] << ": " << r.err;
        return r.out;
    }
    // The environment is taken by value so that the bench's directory can be added without
    // changing the caller's list.
    test::Result kfl14(const std::vector<std::string>& args, std::vector<std::string> env)
    {
        env.push_back("KFL14_SIM=" + (root_ / "bench"));
        return test::run_program(test::program_path("kfl14"), args, work(), env, root_.path());
    }
    std::string replace(std::string text, const std::string& mark, const std::string& with) const
    {
        // Searches from the start again after each replacement until the mark is gone, so the
        // replacement must not contain the mark itself, or the loop would not end.
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), with);
        return text;
    }

    test::TempDir root_;
};

// The header keeps this sum high byte first, so 0xAB at 0x14e and 0xCD at 0x14f give "0xabcd". The
// image must reach at least 0x150 bytes.
std::string global_checksum(const std::vector<uint8_t>& image)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x%02x", image[0x14e], image[0x14f]);
    return text;
}

// The checksum programs print the hash, then spaces and the file name; what stands before the
// first space is the hash.
std::string run_of(const std::string& program, const std::string& file, const std::string& dir)
{
    const std::string out = test::run_program(program, {file}, dir).out;
    return out.substr(0, out.find(' '));
}

TEST_P(DatRun, ChecksTheDumpAndKeepsItsStdout)
{
    const Case& c = GetParam();
    // The directory must stay at index 1: it is replaced further down to create a second bench
    // with the very same options, flaky byte included.
    std::vector<std::string> bench = {"new", root_ / "bench", "--flash", "mx16", "--rom", "game.gb"};
    bench.insert(bench.end(), c.bench.begin(), c.bench.end());
    tool(bench);
    test::write_text(work() + "/bench.dat", tool({"dat", root_ / "bench"}));
    test::write_text(work() + "/bench.cmp.dat", as_clrmamepro(test::read_text(work() + "/bench.dat")));
    // The same command without the new options, on a bench of its own.
    bench[1] = root_ / "plain";
    tool(bench);

    std::vector<std::string> env;
    for (const std::string& e : c.env) env.push_back(replace(e, "{root}", root_.path()));
    const test::Result r = kfl14(c.args, env);
    EXPECT_EQ(r.code, c.code);
    // Read from the original ROM and not from the dump. One value fills both the stored and the
    // computed mark, as the two sums agree in this ROM.
    std::string err = replace(c.err, "{checksum}", global_checksum(test::read_bytes(work() + "/game.gb")));
    // The hash marks can be filled in only after the run, because files such as back.gb are made
    // by it.
    EXPECT_EQ(r.err, test::with_hash_lines(err, work()));

    // Rebuilds the command without the DAT options: "-b back.gb --dat bench.dat
    // --report=report.txt" becomes "-b back.gb".
    std::vector<std::string> plain_args;
    for (size_t n = 0; n < c.args.size(); ++n) {
        const std::string& a = c.args[n];
        // The separate form also skips its value. The bound matters for the row that ends in a
        // bare --dat, which has no value to skip and is dropped by the last condition below.
        if ((a == "--dat" || a == "--report") && n + 1 < c.args.size())
            ++n;
        else if (a.rfind("--dat=", 0) != 0 && a.rfind("--report=", 0) != 0 && a != "--dat")
            plain_args.push_back(a);
    }
    // A usage error is left out because its command becomes valid once the faulty option is
    // removed, and would then print something else.
    if (c.code != 2) {
        const test::Result plain = test::run_program(test::program_path("kfl14"), plain_args, work(),
                                                     {"KFL14_SIM=" + (root_ / "plain")}, root_.path());
        EXPECT_EQ(r.out, plain.out) << "the options changed standard output";
    }

    // Rows that expect no report may not have written one, so the file is not opened for them.
    if (c.report.empty()) return;
    std::map<std::string, std::string> values;
    std::istringstream in(test::read_text(work() + "/report.txt"));
    // Splits at the first ": " only, since values can hold another: "verdict: good dump: ..."
    // gives the key verdict and keeps "good dump: ..." whole.
    for (std::string line; std::getline(in, line);)
        values[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
    // A key missing from the report reads as an empty string here and so fails against the
    // expected value.
    for (const auto& [key, value] : c.report) EXPECT_EQ(values[key], value) << key;
    // The hashes as coreutils and gzip give them.
    const std::string file = values["file"];
    // The file name comes from the report and is relative to the work directory, so the program
    // has to run there.
    EXPECT_EQ(values["md5"], run_of("/usr/bin/md5sum", file, work()));
    EXPECT_EQ(values["sha1"], run_of("/usr/bin/sha1sum", file, work()));
    EXPECT_EQ(values["sha256"], run_of("/usr/bin/sha256sum", file, work()));
    EXPECT_EQ(values["size"], std::to_string(fs::file_size(work() + "/" + file)));
}

// The row's name becomes the last part of the test's name, so a new row needs one that is unique
// and has no hyphens or spaces.
INSTANTIATE_TEST_SUITE_P(Cases, DatRun, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The says text is only searched for within the error line, so a row can give just the part that
// tells its reason.
struct Refusal {
    const char* name;
    std::string dat;  // the file's content; "" : no file
    const char* says;
};

// The first and last rows differ: with "" no file is written and opening it fails, while "\n"
// makes a file that exists and is reported as empty.
const Refusal refusals[] = {
    {.name = "missing",
     .dat = "",
     .says = "kfl14: the DAT named by --dat: bad.dat: No such file or directory"},
    {.name = "truncated",
     .dat = "<?xml version=\"1.0\"?>\n<datafile>\n<header>",
     .says = "not well-formed XML"},
    {.name = "wrong_root", .dat = "<?xml version=\"1.0\"?>\n<html/>\n", .says = "its root element is <html>"},
    {.name = "clrmamepro_without_rom",
     .dat = "clrmamepro (\n\tname \"x\"\n)\n",
     .says = "ClrMamePro text DAT that lists no ROM"},
    {.name = "clrmamepro_cut_short",
     .dat = "clrmamepro (\n\tname \"x\"\n)\ngame (\n\tname y\n",
     .says = "ClrMamePro text DAT cut short"},
    {.name = "empty", .dat = "\n", .says = "bad.dat is empty"},
};

// Takes over DatRun's directories and helpers for a plain TEST_F. Such a test has no parameter, so
// GetParam must not be called in it.
class DatRefusedRun : public DatRun {};

// Nothing reaches the card, standard output has the banner alone (every run
// begins with it), and no file is made.
TEST_F(DatRefusedRun, BeforeTheCardIsTouched)
{
    // One bench serves all the rows, as no run here may get as far as changing it.
    tool({"new", root_ / "bench", "--flash", "mx16", "--rom", "game.gb"});
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Clears the file of the row before, so that a row without content really finds none
        // wherever it stands in the table.
        fs::remove(work() + "/bad.dat");
        if (!r.dat.empty()) test::write_text(work() + "/bad.dat", r.dat);
        // Each row has its own trace, so port accesses recorded in one cannot show up in the check
        // of another.
        const std::string trace = root_ / (std::string(r.name) + ".trace");
        const test::Result run =
            kfl14({"-b", "back.gb", "--report", "report.txt", "--dat", "bad.dat"}, {"KFL14_TRACE=" + trace});
        // A DAT that cannot be used ends with 1, apart from the 3 of a dump that is not listed.
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, test::banner);
        // Drops the last character, the newline that ends the message, before asking whether the
        // rest is a single line.
        EXPECT_TRUE(test::one_line(run.err.substr(0, run.err.size() - 1))) << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_EQ(test::read_text(trace), "") << "the port was touched";
        // The rows share the work directory, so a file left by one run makes the later rows fail
        // here too; the first row that fails is the one to look at.
        EXPECT_FALSE(test::file_exists(work() + "/back.gb"));
        EXPECT_FALSE(test::file_exists(work() + "/report.txt"));
    }
}

}  // namespace
