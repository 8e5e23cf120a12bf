// The real binaries on benches: the write of what changed, the backup's
// further reads of an unsteady bank, the JSON report and the dump renamed to
// its DAT entry's ROM name.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t bank = 0x4000;

class FeatureRun : public testing::Test {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        fs::create_directories(work());
    }
    std::string work() const { return root_ / "work"; }
    std::string tool(const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, work(), {}, root_.path());
        EXPECT_EQ(r.code, 0) << "kfl14-sim " << args[0] << ": " << r.err;
        return r.out;
    }
    // A bench called name that holds game.gb (made first, of size).
    void bench(const std::string& name, const std::vector<std::string>& more, const std::string& size = "64K")
    {
        if (!test::file_exists(work() + "/game.gb"))
            tool({"mkrom", "game.gb", "--size", size, "--type", "0x1B", "--ram", "3"});
        std::vector<std::string> args = {"new", root_ / name, "--rom", "game.gb"};
        args.insert(args.end(), more.begin(), more.end());
        tool(args);
    }
    test::Result kfl14(const std::string& on, const std::vector<std::string>& args,
                       std::vector<std::string> env = {})
    {
        env.push_back("KFL14_SIM=" + (root_ / on));
        return test::run_program(test::program_path("kfl14"), args, work(), env, root_.path());
    }
    std::vector<uint8_t> rom(const std::string& on, size_t size) const
    {
        std::vector<uint8_t> bytes = test::read_bytes(root_ / (on + "/rom.bin"));
        bytes.resize(std::min(size, bytes.size()));
        return bytes;
    }

    test::TempDir root_;
};

std::string repeat(const std::string& piece, unsigned times)
{
    std::string out;
    for (unsigned n = 0; n < times; n++) out += piece;
    return out;
}

// --- the write of what changed ---

struct ChipCase {
    const char* name;
    const char* flash;
    unsigned sector_banks;  // 0: the chip writes single pages
};

class ChangedOnlyRun : public FeatureRun, public testing::WithParamInterface<ChipCase> {};

// One changed byte in bank 5 of a 512 KB image: the Winbond chip gets the
// one page, the Macronix chip the sector of banks 0-7; the chip then holds
// the image, the time and report say how much was written, and a second
// run finds nothing to write.
TEST_P(ChangedOnlyRun, WritesTheChangeAndThenNothing)
{
    const ChipCase& c = GetParam();
    bench("bench", {"--flash", c.flash}, "512K");
    fs::copy_file(work() + "/game.gb", work() + "/new.gb");
    ASSERT_TRUE(test::poke(work() + "/new.gb", 5 * bank + 0x123, 0x42));
    const std::vector<uint8_t> image = test::read_bytes(work() + "/new.gb");

    const test::Result r = kfl14("bench", {"--changed-only", "new.gb", "--report", "r.json"});
    EXPECT_EQ(r.code, 0) << r.err;
    const unsigned written = c.sector_banks ? c.sector_banks : 1;
    std::string banks;
    for (unsigned b = 0; b < 32; b++) {
        banks += "r";
        if (c.sector_banks == 0 && b == 5) banks += "wv";
        if (c.sector_banks != 0 && b == c.sector_banks - 1) banks += repeat("wv", c.sector_banks);
    }
    EXPECT_EQ(r.out, test::banner + test::found_at_port1 + "file length= 524288\nGame Name = KFL14 TEST\n" +
                         banks + "write cart ok\n" + repeat("v", written) + "verify cart ok\n");
    const std::string summary =
        c.sector_banks
            ? "kfl14: 1 of the 32 banks of new.gb differed from the cartridge: 1 of its 4 sectors "
              "of 128 KB erased and written again, 8 banks (131072 bytes); the rest was left as it "
              "was\n"
            : "kfl14: 1 of the 32 banks of new.gb differed from the cartridge: 1 pages of 256 bytes "
              "written (256 bytes); the rest was left as it was\n";
    // With a report asked for, the image is hashed as -v hashes it.
    EXPECT_EQ(r.err, summary + test::hash_line(work(), "new.gb"));
    EXPECT_TRUE(rom("bench", image.size()) == image) << "the chip does not hold the image";

    // The report, read back by a JSON parser: the same keys as the text one.
    const nlohmann::json report = nlohmann::json::parse(test::read_text(work() + "/r.json"));
    EXPECT_EQ(report["command"], "-l");
    EXPECT_EQ(report["file"], "new.gb");
    EXPECT_EQ(report["changed-only"], "yes");
    EXPECT_EQ(report["banks-compared"], "32");
    EXPECT_EQ(report["banks-changed"], "1");
    EXPECT_EQ(report["banks-written"], std::to_string(written));
    EXPECT_EQ(report["bytes-written"], c.sector_banks ? "131072" : "256");
    if (c.sector_banks)
        EXPECT_EQ(report["sectors-erased"], "1 of 4");
    else
        EXPECT_EQ(report["pages-written"], "1");
    EXPECT_EQ(report["size"], "524288");

    const test::Result again = kfl14("bench", {"-l", "new.gb", "--changed-only"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, test::banner + test::found_at_port1 +
                             "file length= 524288\nGame Name = KFL14 TEST\n" + repeat("r", 32) +
                             "write cart ok\nverify cart ok\n");
    EXPECT_EQ(again.err, "kfl14: the cartridge already holds the 32 banks of new.gb: nothing was written\n");
}

INSTANTIATE_TEST_SUITE_P(Chips, ChangedOnlyRun,
                         testing::Values(ChipCase{"winbond", "win4", 0}, ChipCase{"macronix", "mx16", 8}),
                         [](const auto& p) { return std::string(p.param.name); });

// What the whole write refuses, the write of what changed refuses with the
// same output: a cartridge without a flash chip, an image over the chip.
// On a modelled port the time lines give the read as the least, the whole
// write as the most, and afterwards how much was written.
TEST_F(FeatureRun, ChangedOnlyTimeLinesSayHowMuchWasWritten)
{
    bench("bench", {"--flash", "mx16"}, "512K");
    fs::copy_file(work() + "/game.gb", work() + "/new.gb");
    ASSERT_TRUE(test::poke(work() + "/new.gb", 20 * bank, 0x42));
    const test::Result r = kfl14("bench", {"-l", "new.gb", "--changed-only"}, {"KFL14_IO=raw"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::regex lines(
        "kfl14: -l --changed-only of 512 KB through raw I/O \\(the bench's model\\) in EPP mode: about [0-9]+ s "
        "by the cost model \\([0-9]+ port accesses\\) to read and compare it, and up to [0-9]+ s when all of "
        "it differs\n"
        "kfl14: -l --changed-only took [0-9.]+ s, [0-9]+ KB/s read; 128 KB of 512 KB written\n");
    EXPECT_TRUE(std::regex_match(r.time_lines, lines)) << r.time_lines;
}

TEST_F(FeatureRun, ChangedOnlyRefusesWhatTheWriteRefuses)
{
    tool({"mkrom", "big.gb", "--size", "1M"});
    bench("mask", {"--flash", "none"});
    bench("win", {"--flash", "win4"});
    for (const auto& [on, file] : {std::pair{"mask", "game.gb"}, std::pair{"win", "big.gb"}}) {
        SCOPED_TRACE(on);
        const std::vector<uint8_t> before = test::read_bytes(root_ / (std::string(on) + "/rom.bin"));
        const test::Result plain = kfl14(on, {"-l", file});
        const test::Result changed = kfl14(on, {"-l", file, "--changed-only"});
        EXPECT_EQ(changed.out, plain.out);
        EXPECT_EQ(changed.code, plain.code);
        EXPECT_NE(changed.code, 0);
        EXPECT_TRUE(test::read_bytes(root_ / (std::string(on) + "/rom.bin")) == before);
    }
}

TEST_F(FeatureRun, FeatureOptionsOfAnotherCommandAreNamedAndLeftUnused)
{
    bench("bench", {"--flash", "mx16"});
    const test::Result r = kfl14("bench", {"-i", "--changed-only", "--reread", "2", "--name-from-dat"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "kfl14: --changed-only applies to -l (and a file alone): this command is run without it\n"
              "kfl14: --reread applies to -b and -ba: this command is run without it\n"
              "kfl14: --name-from-dat applies to -b and -ba: this command is run without it\n");
    for (const char* bad : {"0", "17", "x", "3x"}) {
        const test::Result refused = kfl14("bench", {"-b", "back.gb", "--reread", bad});
        EXPECT_EQ(refused.code, 2) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_EQ(refused.err, std::string("kfl14: --reread ") + bad +
                                   ": give the count of further reads of an unsteady bank, 1 to 16, as in "
                                   "--reread 4\n");
    }
    const test::Result no_count = kfl14("bench", {"-b", "back.gb", "--reread"});
    EXPECT_EQ(no_count.code, 2);
    EXPECT_NE(no_count.err.find("kfl14: --reread needs a value"), std::string::npos) << no_count.err;
}

// --- further reads of an unsteady bank ---

const std::string header_64k_backup = test::banner + test::found_at_port1 + test::header_64k;

// A byte that never settles: five reads, no two in a row alike; three of
// them right, so the majority saves the right byte. Standard output is the
// backup's own.
TEST_F(FeatureRun, RereadSavesTheMajorityOfAByteThatNeverSettles)
{
    bench("bench", {"--flash", "mx16", "--flaky-rom-byte", "0x4005"});
    const test::Result r = kfl14("bench", {"-b", "back.gb", "--reread", "3", "--report", "r.txt"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, header_64k_backup + "rv.rv error at 4005!\a\nX.rv.rv.Backup Rom success\n");
    EXPECT_EQ(
        r.err,
        "kfl14: bank 0x01 is unstable: no two of its 5 reads in a row agreed; saved each byte as most "
        "reads gave it; 1 bytes flipped (0x04005), data bits D0\n"
        "kfl14: 1 of the 4 banks stayed unstable after 3 more reads each: clean the cartridge's contacts "
        "(the data lines named) and back it up again\n" +
            test::hash_line(work(), "back.gb"));
    EXPECT_TRUE(test::read_bytes(work() + "/back.gb") == test::read_bytes(work() + "/game.gb"));
    const std::string report = test::read_text(work() + "/r.txt");
    EXPECT_NE(report.find("\nbanks-read-differently: 0x01\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nbanks-unstable: 0x01 (5 reads, 1 bytes: 0x04005, data bits D0)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nbanks-settled-by-rereading: none\n"), std::string::npos) << report;

    // With an even count of reads the tie goes to the first read, right on
    // a fresh bench (the byte's wrong reads alternate from run to run).
    bench("even", {"--flash", "mx16", "--flaky-rom-byte", "0x4005"});
    const test::Result even = kfl14("even", {"-b", "even.gb", "--reread", "2"});
    EXPECT_EQ(even.code, 0);
    EXPECT_TRUE(test::read_bytes(work() + "/even.gb") == test::read_bytes(work() + "/game.gb"));
}

// A contact that settles: the byte reads wrong once more, then right; the
// bank is saved as the two reads in a row that agreed.
TEST_F(FeatureRun, RereadStopsAtTwoReadsInARowThatAgree)
{
    bench("bench", {"--flash", "mx16", "--flaky-rom-byte", "0x8010", "--flaky-rom-flips", "2"});
    test::write_text(work() + "/bench.dat", tool({"dat", root_ / "bench"}));
    const test::Result s = kfl14("bench", {"-b", "back.gb", "--reread", "8", "--dat", "bench.dat"});
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.out, header_64k_backup + "rv.rv.rv error at 8010!\a\nX.rv.Backup Rom success\n");
    // reads 1 right, 2 wrong, 3 right, 4 wrong, 5 right, 6 right.
    EXPECT_EQ(
        s.err,
        "kfl14: bank 0x02 read alike on reads 5 and 6 and was saved so; 1 bytes had differed (0x08010), "
        "data bits D0\n" +
            test::hash_line(work(), "back.gb") +
            "kfl14: back.gb is a good dump: it matches \"KFL14 TEST (kfl14-sim bench)\" in kfl14-sim "
            "bench (1), status verified\n");
    EXPECT_TRUE(test::read_bytes(work() + "/back.gb") == test::read_bytes(work() + "/game.gb"));
}

// On a cartridge that reads the same twice, the further reads change
// nothing, not even the port accesses.
TEST_F(FeatureRun, RereadOfASteadyCartridgeMakesTheSameAccesses)
{
    bench("a", {"--flash", "mx16"});
    bench("b", {"--flash", "mx16"});
    const test::Result plain = kfl14("a", {"-b", "a.gb"}, {"KFL14_TRACE=" + (root_ / "a.trace")});
    const test::Result reread =
        kfl14("b", {"-b", "b.gb", "--reread", "4"}, {"KFL14_TRACE=" + (root_ / "b.trace")});
    EXPECT_EQ(plain.out, reread.out);
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(reread.code, 0);
    const std::string a = test::read_text(root_ / "a.trace");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == test::read_text(root_ / "b.trace")) << "the traces differ";
}

// --- the dump's name from its DAT entry ---

const std::string entry_name = "KFL14 TEST (kfl14-sim bench).gb";

TEST_F(FeatureRun, NameFromDatRenamesAGoodDumpAndNeverReplacesAFile)
{
    bench("bench", {"--flash", "mx16"});
    test::write_text(work() + "/bench.dat", tool({"dat", root_ / "bench"}));
    fs::create_directories(work() + "/dumps");

    const test::Result r = kfl14(
        "bench", {"-b", "dumps/back.gb", "--dat", "bench.dat", "--name-from-dat", "--report", "r.json"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("kfl14: dumps/back.gb renamed to dumps/" + entry_name +
                         ", the ROM name of its entry in kfl14-sim bench (1)\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(test::file_exists(work() + "/dumps/back.gb"));
    EXPECT_TRUE(test::read_bytes(work() + "/dumps/" + entry_name) == test::read_bytes(work() + "/game.gb"));
    EXPECT_EQ(nlohmann::json::parse(test::read_text(work() + "/r.json"))["file"], "dumps/" + entry_name);

    // The name is taken: the new dump keeps its own, the other file stays.
    test::write_text(work() + "/dumps/" + entry_name, "mine");
    const test::Result taken =
        kfl14("bench", {"-b", "dumps/back.gb", "--dat", "bench.dat", "--name-from-dat"});
    EXPECT_EQ(taken.code, 0);
    EXPECT_NE(taken.err.find("kfl14: dumps/back.gb keeps its name: dumps/" + entry_name +
                             " already exists, and kfl14 never replaces a file: move that file away and "
                             "rename the dump by hand\n"),
              std::string::npos)
        << taken.err;
    EXPECT_EQ(test::read_text(work() + "/dumps/" + entry_name), "mine");
    EXPECT_TRUE(test::file_exists(work() + "/dumps/back.gb"));

    // Without a DAT there is no name to take.
    const test::Result no_dat = kfl14("bench", {"-b", "plain.gb", "--name-from-dat"});
    EXPECT_EQ(no_dat.code, 0);
    EXPECT_EQ(no_dat.err,
              test::hash_line(work(), "plain.gb") +
                  "kfl14: plain.gb keeps its name: --name-from-dat takes the name from a DAT: name "
                  "one with --dat\n");
    EXPECT_TRUE(test::file_exists(work() + "/plain.gb"));
}

// A DAT is outside input: a ROM name that would leave the folder, or hold
// control bytes, or be too long, is refused and the dump keeps its name.
TEST_F(FeatureRun, NameFromDatRefusesNamesThatAreNoFileOfTheFolder)
{
    bench("bench", {"--flash", "mx16"});
    const std::string dat = tool({"dat", root_ / "bench"});
    const std::string attribute = "name=\"" + entry_name + "\"";
    ASSERT_NE(dat.find(attribute), std::string::npos);
    const struct {
        std::string name;
        const char* why;
    } cases[] = {
        {"../out.gb", "holds a '/'"},
        {"sub/out.gb", "holds a '/'"},
        {"..", "holds \"..\" or is \".\""},
        {"a..b.gb", "holds \"..\" or is \".\""},
        {"x\x1b[2Jy.gb", "holds a control byte"},
        {std::string(256, 'n'), "is longer than 255 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text = dat;
        text.replace(text.find(attribute), attribute.size(), "name=\"" + c.name + "\"");
        test::write_text(work() + "/odd.dat", text);
        const test::Result r = kfl14("bench", {"-b", "back.gb", "--dat", "odd.dat", "--name-from-dat"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.err.find("kfl14: back.gb keeps its name: the ROM name \""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(c.why) + ", so it cannot name a file in its folder"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
        EXPECT_TRUE(test::file_exists(work() + "/back.gb"));
        EXPECT_FALSE(test::file_exists(root_ / "out.gb"));
    }
}

}  // namespace
