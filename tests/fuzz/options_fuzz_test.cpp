// The option grammar and the file name under random argument vectors:
// in-process against a model of the grammar, and through the real binary,
// which must end by itself with one of its exit codes and print nothing but
// its own messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "common/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// What the command line means, by the grammar's table: the forms are tried
// in order and the first that matches applies.
struct Meaning {
    // Once this is true the other fields hold only what was read before the error and mean
    // nothing.
    bool usage = false;
    // Stays 'w' when no argument sets a code, so a lone file name, or an empty vector, means 'w'.
    uint8_t code = 'w';
    // Optional rather than an empty string, because "" is itself a file name here and must differ
    // from no name at all.
    std::optional<std::string> file;
    bool pocket = false;
    // Neither this nor pocket is cleared by a later option: "-ls12 -b" gives code 'b' with bank 12
    // still set.
    uint8_t bank_number = 0;
};

// Compares ranges instead of calling std::isdigit, which is undefined for negative values; the
// random bytes above 0x7F are negative where char is signed.
bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads the arguments from left to right: a later option replaces the code of an earlier one, so
// "-b -e" means 'e', while a second file name or an unknown form ends the reading at once with
// usage set.
Meaning model(const std::vector<std::string>& args)
{
    Meaning m;
    for (const std::string& a : args) {
        // An empty argument counts as a name too, so "" followed by "x" is already a second file
        // name and a usage error.
        if (a.empty() || a[0] != '-') {
            if (m.file) {
                m.usage = true;
                return m;
            }
            m.file = a;
            continue;
        }
        const size_t n = a.size();
        const std::string rest = a.substr(1);
        // Digits only behind the prefix; the first two name the bank.
        const auto bank_number = [&] {
            // Starts behind the three characters of "-ls" or "-bs". Callers have checked n >= 4,
            // so a[3] exists and at least one character is tested; "-ls7x" fails at k = 4.
            for (size_t k = 3; k < n; k++)
                if (!digit(a[k])) return false;
            m.bank_number = static_cast<uint8_t>(a[3] - '0');
            // Further digits are checked but not used: "-ls123" gives 10 * 1 + 2 = 12. The largest
            // result is 99, so the cast loses nothing, however long the argument.
            if (n > 4) m.bank_number = static_cast<uint8_t>(10 * (a[3] - '0') + (a[4] - '0'));
            return true;
        };
        // Accepted without touching the code: alone it leaves 'w', and "-b -l" still means 'b'.
        if (n == 2 && rest == "l") {
        } else if (n == 4 && rest == "lsa") {
            m.code = 'L';
        } else if (n == 4 && rest == "lsc") {
            m.pocket = true;
            m.code = 'L';
        } else if (n >= 4 && rest.compare(0, 2, "ls") == 0) {
            // Must come after "-lsa" and "-lsc": both also fit this prefix, and their last letter
            // would fail the digit check and turn them into usage errors. The "bs" forms below
            // depend on the same order.
            if (!bank_number()) {
                m.usage = true;
                return m;
            }
            m.code = 'l';
        } else if (n == 2 && rest == "b") {
            m.code = 'b';
        } else if (n == 3 && rest == "ba") {
            m.code = 'B';
        } else if (n == 4 && rest == "bsa") {
            m.code = 'R';
        } else if (n == 4 && rest == "bsc") {
            m.pocket = true;
            m.code = 'R';
        } else if (n >= 4 && rest.compare(0, 2, "bs") == 0) {
            if (!bank_number()) {
                m.usage = true;
                return m;
            }
            m.code = 'r';
        } else if (n == 3 && rest == "ts") {
            m.code = 't';
        } else if (n == 3 && rest == "ta") {
            m.code = 'A';
        } else if (n == 4 && rest == "tsf") {
            m.code = 'T';
        } else if (n == 2 && (rest == "c" || rest == "e" || rest == "i" || rest == "v")) {
            // These four letters are their own codes, so "-e" gives 'e'.
            m.code = static_cast<uint8_t>(rest[0]);
        } else {
            // Also reached by a bare "-" and by "-ls" or "-bs" without a number, since the prefix
            // forms need four characters.
            m.usage = true;
            return m;
        }
    }
    return m;
}

// Not all of these are accepted: "-ls7x", "-lsx", "-lsxy" and "-bsq" reach the bank number form
// and fail at its digits.
const std::vector<std::string> options = {
    "-l",    "-lsa", "-lsc", "-ls0", "-ls3", "-ls12", "-ls123", "-ls7x", "-lsx",
    "-lsxy", "-b",   "-ba",  "-bsa", "-bsc", "-bs1",  "-bs15",  "-bs99", "-bsq",
    "-ts",   "-ta",  "-tsf", "-c",   "-e",   "-i",    "-v",
};
// The model refuses all of these but " -l", which starts with a space and therefore counts as a
// file name.
const std::vector<std::string> near_misses = {
    "-",  "-ls",  "-bs", "-t",  "-E",  "-tsx", "-bax",  "-vv",
    "-L", "-LSA", "--l", "-l ", " -l", "-la",  "-tsff", "-c=",
};

// An argument that no writer of the option table had in mind.
std::string mutated(fuzz::Random& r, std::string s)
{
    // Mostly characters that the options themselves use, so that many edits land on or next to
    // another valid form.
    static const std::string alphabet = "-lsabcteivfx0123456789LSA \t";
    const int edits = 1 + static_cast<int>(r.below(3));
    for (int e = 0; e < edits; e++) {
        // The random byte runs from 1 to 255 and is never zero: a zero would end the argument in
        // argv, while the model would still see the rest of the string.
        char c = r.chance(70) ? alphabet[r.below(alphabet.size())] : static_cast<char>(1 + r.below(255));
        // The position may be one past the end, where an insertion appends and the other two edits
        // change nothing.
        const size_t at = r.below(s.size() + 1);
        switch (r.below(3)) {
        case 0: s.insert(at, 1, c); break;
        case 1:
            if (at < s.size()) s.erase(at, 1);
            break;
        default:
            if (at < s.size()) s[at] = c;
            break;
        }
    }
    return s;
}

// In ten draws, on average three are listed options, one a near miss, two mutated options, two
// file names, one raw bytes and one a very long bank option.
std::string argument(fuzz::Random& r, const std::vector<std::string>& names)
{
    switch (r.below(10)) {
    case 0:
    case 1:
    case 2: return r.pick(options);
    case 3: return r.pick(near_misses);
    case 4:
    case 5: return mutated(r, r.pick(options));
    case 6:
    case 7: return r.pick(names);
    case 8: {
        std::string s = r.bytes(1 + r.below(6));
        // Zero bytes are replaced for the same reason as in mutated(); '-' also makes some of
        // these strings look like options.
        for (char& c : s)
            if (c == '\0') c = '-';
        return s;
    }
    // Up to 2999 characters behind the prefix. Nines give bank 99 at full length, a run of 'a' is
    // refused, and the short ends are forms of their own: "-ls" with none, "-lsa" with one.
    default: return (r.chance(50) ? "-ls" : "-bs") + std::string(r.below(3000), r.chance(50) ? '9' : 'a');
    }
}

std::vector<std::string> argument_vector(fuzz::Random& r, const std::vector<std::string>& names)
{
    // Zero to five arguments, so the empty command line is among the cases.
    std::vector<std::string> args(r.below(6));
    for (std::string& a : args) a = argument(r, names);
    return args;
}

// Every form of the grammar, against the model, in many combinations.
TEST(OptionsFuzz, ReadOptionsFollowsTheGrammar)
{
    const uint64_t seed = fuzz::seed(20261222);
    fuzz::Random r(seed);
    const std::vector<std::string> names = {"game.gb", "", "a b.gb", "x", std::string(300, 'n'), "/dev/null"};
    const int count = fuzz::cases(20000);
    for (int n = 0; n < count; n++) {
        std::vector<std::string> args = argument_vector(r, names);
        // Laid out as main receives it, with the program name first and a null pointer last. The
        // entries point into the strings of args, which must stay unchanged while argv is in use.
        std::vector<char*> argv = {const_cast<char*>("kfl14")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The results are read from globals that outlive a case; without the reset, a name or bank
        // from the previous case could pass for one of this case.
        reset_state();
        const uint8_t status = read_options(static_cast<int>(args.size() + 1), argv.data());
        const Meaning m = model(args);
        std::string shown;
        for (const std::string& a : args) shown += " [" + a + "]";
        ASSERT_EQ(status != 0, m.usage) << "seed " << seed << " case " << n << ":" << shown;
        // For a refused line only the status is compared, since the model's other fields are then
        // incomplete.
        if (m.usage) continue;
        ASSERT_EQ(cmd, m.code) << shown;
        // Has to be an assertion: building a std::string from a null file_name below would be
        // undefined.
        ASSERT_EQ(file_name != nullptr, m.file.has_value()) << shown;
        if (m.file) {
            ASSERT_EQ(std::string(file_name), *m.file) << shown;
        }
        ASSERT_EQ(pocket_camera != 0, m.pocket) << shown;
        ASSERT_EQ(sram_bank_num, m.bank_number) << shown;
    }
}

// The oracle of the runs below: it takes kfl14's own messages in any
// order and nothing else.
TEST(OptionsFuzz, CatalogueTakesOnlyKnownMessages)
{
    const std::string dump_line =
        "0000 : 00 c3 50 01 ce ed 66 66 - cc 0d 00 0b 03 73 00 83 -> ..P...ff.....s..\n";
    // Progress letters may run straight into a message: "vvverify cart ok" is two letters followed
    // by "verify cart ok".
    for (const std::string& good : {
             fuzz::banner +
                 "Tolvar card found at port2(SPP)\nfile length= 65536\nerase ok\nGame Name = T\nwvwv"
                 "write cart ok\nvvverify cart ok\n",
             std::string(
                 "rv error at 4005!\a\nX.Rom size error!!! (7)\nRam size(4) = 1MBit = 128kB = 16 banks\n"),
             "checking rom information...\nno GB data present!\a\n" + dump_line,
             std::string("Error Checksum($1234), Correct Checksum($0)\a\nwrite sram 64kbits at bank 12 ok\n"),
         })
        EXPECT_EQ(fuzz::unknown_text(good, {"T"}), "") << good;
    // Each text is close to a known message but wrong in a detail, such as a title not in the list
    // or a missing line end. In the dump line, position 60 is the first character of the text
    // column, where "x" no longer matches the byte 00.
    for (const std::string& bad : {
             std::string("erase okay\n"),
             std::string("Game Name = U\n"),
             std::string("Rom size error!!! (6)\n"),
             std::string("Cartridge type(4) = ROM+MBC1\n"),
             std::string("file length= \n"),
             std::string("write cart ok"),
             dump_line.substr(0, 60) + "x" + dump_line.substr(61),
             std::string("Fail in erase!!!\n"),
         })
        EXPECT_NE(fuzz::unknown_text(bad, {"T"}), "") << bad;
}

// The titles a run may show: those of the files it may read and of the
// cartridge.
std::vector<std::string> titles(const fuzz::CaseDir& dir)
{
    std::vector<std::string> t;
    std::error_code ignored;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception. Subdirectories are skipped, not searched.
    for (const fs::directory_entry& e : fs::directory_iterator(dir.work(), ignored))
        if (e.is_regular_file()) t.push_back(fuzz::title_of(dir.read(e.path().string())));
    t.push_back(fuzz::title_of(dir.read(dir.bench("rom.bin"))));
    return t;
}

TEST(OptionsFuzz, RandomCommandLinesGiveOnlyKnownMessages)
{
    fuzz::CaseDir dir;
    std::string error;
    ASSERT_TRUE(dir.sim_tool({"mkrom", "game.gb", "--size", "32K"}, error)) << error;
    ASSERT_TRUE(dir.sim_tool({"mkrom", "big.gb", "--size", "1M"}, error)) << error;
    ASSERT_TRUE(
        dir.sim_tool({"new", dir.bench(), "--flash", "win4", "--sram", "32K", "--rom", "game.gb"}, error))
        << error;
    dir.write(dir.work("a b.gb"), dir.read(dir.work("game.gb")));
    dir.write(dir.work("bad.gb"), std::string(49152, '\0'));
    // The file contents have a generator of their own, so changing them does not shift the command
    // lines drawn from gen.
    fuzz::Random r(fuzz::seed(7));
    dir.write(dir.work("s8k.sav"), r.bytes(8192));
    dir.write(dir.work("s32k.sav"), r.bytes(32768));
    fs::create_directories(dir.work("dir"));
    const std::vector<std::string> names = {"game.gb",
                                            "big.gb",
                                            "bad.gb",
                                            "a b.gb",
                                            "s8k.sav",
                                            "s32k.sav",
                                            "dir",
                                            "absent.gb",
                                            "",
                                            "/dev/null",
                                            std::string(300, 'n'),
                                            "out.sav"};

    const uint64_t seed = fuzz::seed(1222);
    fuzz::Random gen(seed);
    // Far fewer than in the in-process test, because each case starts the real binary.
    const int count = fuzz::cases(60);
    // The cases share one directory and one bench, so what a run writes is there for the next; a
    // failing case may need those before it to show again.
    for (int n = 0; n < count; n++) {
        const std::vector<std::string> args = argument_vector(gen, names);
        std::string shown;
        for (const std::string& a : args) shown += " [" + a.substr(0, 40) + "]";
        SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n) + ":" + shown);
        // Collected before the run, which may replace a file or the cartridge contents after
        // showing the old title.
        const std::vector<std::string> may_show = titles(dir);
        const test::Result res = dir.kfl14(args);
        ASSERT_EQ(res.signal, 0) << "the run did not end by itself";
        const Meaning m = model(args);
        // The model has no usage error for an empty vector, as its loop never runs, but the binary
        // answers one with the usage text.
        if (args.empty() || m.usage) {
            EXPECT_EQ(res.code, 2);
            EXPECT_EQ(res.out, fuzz::banner);
            // The usage text, then one line that names what broke the grammar.
            ASSERT_EQ(res.err.substr(0, fuzz::usage_text.size()), fuzz::usage_text);
            // The assertion above also ensures that err is long enough; substr throws when its
            // start lies beyond the end.
            const std::string reason = res.err.substr(fuzz::usage_text.size());
            EXPECT_EQ(reason.rfind("kfl14: ", 0), 0u) << reason;
            // The first line end must be the last character, so there is exactly one line. For an
            // empty reason both sides would be npos, and the prefix check catches that.
            EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
            continue;
        }
        EXPECT_EQ(fuzz::unexplained_errors(res.out, res.err), "");
        // A 2 here would mean that the binary refused a line which the model accepts.
        EXPECT_TRUE(res.code == 0 || res.code == 255) << "exit code " << res.code;
        EXPECT_EQ(res.out.rfind(fuzz::banner, 0), 0u) << res.out;
        const std::string& report = test::found_at_port1;
        // Checks both directions: the port report directly follows the banner for every code but
        // 'c', and must not do so for 'c'.
        EXPECT_EQ(res.out.compare(fuzz::banner.size(), report.size(), report) == 0, m.code != 'c') << res.out;
        EXPECT_EQ(fuzz::unknown_text(res.out, may_show), "");
        // Stops at the first failing case, so the kept directory shows the state it left and not
        // that of later runs.
        if (HasFailure()) {
            dir.keep();
            return;
        }
    }
}

}  // namespace
