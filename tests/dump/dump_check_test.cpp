// What follows a dump in a run: the hash line, the verdict, the exit status
// and the report, on files of the test's own.

#include "dump/dump_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/state.h"
#include "dump/digest.h"
#include "tests/dump/dat_fixture.h"
#include "tests/process/fake_files.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The keys the manual documents for the report, in its order.
std::vector<std::string> documented_keys()
{
    // The path starts at the source tree, which the build passes in. A manual that cannot be
    // opened gives an empty list, which the caller's check on the number of keys catches.
    std::ifstream man(KFL14_SOURCE_DIR "/docs/man/kfl14.1");
    std::vector<std::string> keys;
    std::string line;
    bool inside = false, after_tag = false;
    while (std::getline(man, line)) {
        // A section heading decides anew: the report's own turns the scan on, the next one turns
        // it off.
        if (line.rfind(".SH", 0) == 0) inside = line == ".SH DUMP REPORT";
        if (!inside) continue;
        // after_tag still tells of the line before this one, so it is read here and set below. A
        // .TP followed by .B crc32 gives crc32, with the 3 characters of the macro and its blank
        // dropped; a .B in running text is no key.
        if (after_tag && line.rfind(".B ", 0) == 0) keys.push_back(line.substr(3));
        after_tag = line == ".TP" || line == ".TQ";
    }
    return keys;
}

// A line of the report split in two. A vector of these keeps the order of the report, which
// report() gives up for lookup by key.
struct Line {
    std::string key, value;
};

std::vector<Line> report_lines(const std::vector<uint8_t>& bytes)
{
    std::vector<Line> lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        // Splits at the first colon and blank, so a value may hold further ones. Without one the
        // whole line is the key and the value is empty; npos + 2 would wrap round to 1, hence the
        // test.
        const size_t colon = line.find(": ");
        lines.push_back({line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2)});
    }
    return lines;
}

// The DATs, the report's name and the unsteady banks are kept outside the fixture, so they are
// cleared on both sides of a test. The dump, the DATs and the report live in files, not on the
// disk.
class DumpCheck : public testing::Test {
protected:
    void SetUp() override
    {
        // KFL14_DAT is unset here as well: a DAT named in the environment of whoever runs the
        // tests would change the verdicts.
        reset_state();
        dump_reset();
        ::unsetenv("KFL14_DAT");
        files.put("dump.gb", bytes_of(test::dump_bytes));
    }
    void TearDown() override
    {
        dump_reset();
        reset_state();
        ::unsetenv("KFL14_DAT");
    }

    // dump_finish(status) after loading the DATs; its standard error in err.
    uint8_t finish(uint8_t status = 0)
    {
        // The DATs have to be loaded before dump_finish looks the dump up. One capture covers both
        // calls, so err also holds a complaint from the loading; loaded is checked afterwards,
        // when err can be shown.
        testing::internal::CaptureStderr();
        const bool loaded = dump_load_dats();
        const uint8_t result = dump_finish(status, run);
        err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded) << err;
        return result;
    }
    // A key written twice would keep its last value, and a key the report lacks reads as an empty
    // string through the [] of the tests.
    std::map<std::string, std::string> report() const
    {
        std::map<std::string, std::string> values;
        for (const Line& l : report_lines(files.contents("report.txt"))) values[l.key] = l.value;
        return values;
    }

    test::FakeFiles files;
    std::string err;
    // A backup on port 1 at 0x378 through a backend that does not say how,
    // from a 16-Mbit chip.
    dump_card card{.port_number = 1, .base = 0x378, .way = "", .epp = true, .flash_chip = "Macronix 16-Mbit"};
    // Points at the card of the same fixture. Tests change the kind, option and file name here
    // before they call finish, which passes it on.
    dump_run run{.kind = dump_kind::backup, .option = "-b", .file_name = "dump.gb", .card = &card};
    // Without a DAT this is the whole of standard error after a plain backup, so it can be
    // compared exactly.
    const std::string hash_line =
        "kfl14: dump.gb: 9 bytes, CRC32 " + test::dump_crc32 + ", SHA-1 " + test::dump_sha1 + "\n";
};

TEST_F(DumpCheck, ReportHoldsTheDocumentedKeysInOrder)
{
    // The count goes with the list: two entries are set and two must be reported, as 0x03 0x41, in
    // the order of the list.
    unsteady_bank_list[0] = 0x03;
    unsteady_bank_list[1] = 0x41;
    unsteady_bank_count = 2;
    dump_use_report("report.txt");
    // No DAT was named: loading none succeeds, and a dump that was not looked up keeps status 0.
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(err, hash_line);

    const std::vector<std::string> keys = documented_keys();
    // A renamed section or a missing manual would give no keys; that is told here rather than as a
    // long difference below.
    ASSERT_GT(keys.size(), 20u) << "the manual's DUMP REPORT section";
    std::vector<std::string> written;
    for (const Line& l : report_lines(files.contents("report.txt"))) written.push_back(l.key);
    // Compares both lists whole, so a key missing, added or moved on either side fails: the report
    // and the manual have to change together.
    EXPECT_EQ(written, keys);

    std::map<std::string, std::string> v = report();
    EXPECT_EQ(v["command"], "-b");
    EXPECT_EQ(v["port"], "port1 0x378");
    EXPECT_EQ(v["flash-chip"], "Macronix 16-Mbit");
    EXPECT_EQ(v["file"], "dump.gb");
    EXPECT_EQ(v["size"], "9");
    EXPECT_EQ(v["crc32"], test::dump_crc32);
    EXPECT_EQ(v["md5"], test::dump_md5);
    EXPECT_EQ(v["sha1"], test::dump_sha1);
    EXPECT_EQ(v["sha256"], test::dump_sha256);
    EXPECT_EQ(v["banks-read-differently"], "0x03 0x41");
    EXPECT_EQ(v["verdict"], "not looked up (no DAT)");
    EXPECT_EQ(v["dat"], "none");
    EXPECT_EQ(v["title"].rfind("none", 0), 0u) << "nine bytes hold no header";
}

TEST_F(DumpCheck, MatchKeepsTheStatusAndNamesTheEntry)
{
    files.put("gb.dat", bytes_of(test::logiqx("Nintendo - Game Boy", "20261201",
                                              {{"Alpha (World)", test::dump_rom("status=\"verified\"")}})));
    dump_use_dat("gb.dat");
    dump_use_report("report.txt");
    EXPECT_EQ(finish(), 0);
    // The hash line comes first, then the verdict, and nothing may follow them.
    EXPECT_EQ(err, hash_line +
                       "kfl14: dump.gb is a good dump: it matches \"Alpha (World)\" in Nintendo - Game Boy "
                       "(20261201), status verified\n");
    // The report's verdict leaves out the dump's name, which has a key of its own there.
    EXPECT_EQ(report()["verdict"],
              "good dump: \"Alpha (World)\" in Nintendo - Game Boy (20261201), status verified");
    EXPECT_EQ(report()["dat"], "Nintendo - Game Boy (20261201) from gb.dat");
}

TEST_F(DumpCheck, NoMatchHasAStatusOfItsOwnAndTellsTheBanks)
{
    // The entry is for 3 bytes with another CRC, so the 9-byte dump agrees with it in neither.
    files.put("gb.dat",
              bytes_of(test::logiqx("D", "1", {{"Beta", "size=\"3\" crc=\"" + test::other_crc32 + "\""}})));
    unsteady_bank_list[0] = 0x01;
    unsteady_bank_count = 1;
    dump_use_dat("gb.dat");
    EXPECT_EQ(finish(), no_good_match);
    // The value has to stay apart from others a run can end with: in these tests a report that
    // cannot be written gives 1, and a failed command's 255 is passed through.
    EXPECT_NE(no_good_match, 0);
    EXPECT_NE(no_good_match, 1);
    EXPECT_NE(no_good_match, 2);
    EXPECT_NE(no_good_match, 255);
    EXPECT_NE(
        err.find(
            "kfl14: dump.gb matches no entry of D (1): a bad dump, or a cartridge the DAT does not list"),
        std::string::npos)
        << err;
    // The line end right after 0x01 shows that the list stops at the count, 1.
    EXPECT_NE(err.find("banks read differently twice: 0x01\n"), std::string::npos) << err;
}

// Both a bad dump and an entry marked baddump leave no good match.
TEST_F(DumpCheck, BadDumpsHaveTheStatusToo)
{
    // The first entry agrees in its hashes but is marked; the second has the right size and CRC
    // and another file's SHA-1, which must outweigh them. Either is named in the message, unlike a
    // dump that matches nothing.
    for (const std::string& rom :
         {test::dump_rom("status=\"baddump\""),
          std::string("size=\"9\" crc=\"cbf43926\" sha1=\"") + test::other_sha1 + "\""}) {
        SCOPED_TRACE(rom);
        // Drops the DAT of the round before, so that the verdict rests on the new one alone.
        dump_reset();
        files.put("gb.dat", bytes_of(test::logiqx("D", "1", {{"Alpha", rom}})));
        dump_use_dat("gb.dat");
        EXPECT_EQ(finish(), no_good_match);
        EXPECT_NE(err.find("\"Alpha\" in D (1)"), std::string::npos) << err;
    }
}

TEST_F(DumpCheck, OtherCommandsAndFailuresAreLeftAlone)
{
    files.put("gb.dat",
              bytes_of(test::logiqx("D", "1", {{"Beta", "size=\"3\" crc=\"" + test::other_crc32 + "\""}})));
    dump_use_dat("gb.dat");
    dump_use_report("report.txt");
    // 0xFF is the status of a failed command: it comes back unchanged, with no hash line and no
    // verdict, though dump.gb is there to be read.
    EXPECT_EQ(finish(0xFF), 0xFF);
    EXPECT_EQ(err, "");
    // A command that makes no dump has no file name either, so the null pointer must not be used.
    run = {.kind = dump_kind::none, .option = "-i", .file_name = nullptr, .card = &card};
    EXPECT_EQ(finish(0), 0);
    EXPECT_EQ(err, "");
    // Holds for both calls above, as the report was asked for before them.
    EXPECT_FALSE(files.exists("report.txt"));
}

// The report is written as a backup is: a failed write leaves the old one.
TEST_F(DumpCheck, ReportThatCannotBeWrittenFailsTheRunAndKeepsTheOldOne)
{
    files.put("report.txt", bytes_of("old report\n"));
    files.fail(test::FakeFiles::Op::write, 1);
    dump_use_report("report.txt");
    // The dump itself can be read and hashed, yet the run ends in 1 because the report asked for
    // was not written.
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(files.contents("report.txt"), bytes_of("old report\n"));
    EXPECT_NE(err.find("kfl14: cannot write the report report.txt"), std::string::npos) << err;
}

TEST_F(DumpCheck, Kfl14DatNamesSeveralFiles)
{
    // The entry that matches is in the second DAT: a miss in the first must not settle the
    // verdict. The empty name between the two colons is passed over, not taken for a file.
    files.put("a.dat",
              bytes_of(test::logiqx("A", "1", {{"Beta", "size=\"3\" crc=\"" + test::other_crc32 + "\""}})));
    files.put("b.dat", bytes_of(test::logiqx("B", "2", {{"Alpha", test::dump_rom()}})));
    ::setenv("KFL14_DAT", "a.dat::b.dat", 1);
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(err.find("matches \"Alpha\" in B (2), status good"), std::string::npos) << err;

    dump_reset();
    ::setenv("KFL14_DAT", "a.dat:absent.dat", 1);
    testing::internal::CaptureStderr();
    // Called directly, since finish expects the loading to succeed. One file that cannot be read
    // fails it, though a.dat before it can be.
    EXPECT_FALSE(dump_load_dats());
    EXPECT_EQ(
        testing::internal::GetCapturedStderr().rfind("kfl14: the DAT named by KFL14_DAT: absent.dat: ", 0),
        0u);
}

// A whole-chip dump is looked up by the part its header announces as well.
TEST_F(DumpCheck, WholeChipDumpIsLookedUpByItsAnnouncedPart)
{
    // 0x10000 is 65536 bytes, and the 0 put at 0x148, the ROM size byte of a Game Boy header,
    // announces 32768: the game takes the first half.
    std::vector<uint8_t> chip(0x10000, 0xFF);
    chip[0x148] = 0;  // 32 KB
    files.put("all.gb", chip);
    run.kind = dump_kind::whole_chip;
    run.option = "-ba";
    run.file_name = "all.gb";
    dump_use_report("report.txt");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(err.find("kfl14: all.gb: 65536 bytes, CRC32 "), std::string::npos) << err;
    EXPECT_NE(
        err.find("kfl14: all.gb, its first 32768 bytes (the size its header announces): 32768 bytes, CRC32 "),
        std::string::npos)
        << err;
    std::vector<std::string> written;
    for (const Line& l : report_lines(files.contents("report.txt"))) written.push_back(l.key);
    const std::vector<std::string> announced = {"announced-size", "announced-crc32",  "announced-md5",
                                                "announced-sha1", "announced-sha256", "announced-verdict"};
    // From at + 1 up to, not including, at + 7 is six lines: the announced keys have to follow
    // verdict directly and in this order.
    const auto at = std::find(written.begin(), written.end(), "verdict");
    ASSERT_NE(at, written.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 7), announced);
    EXPECT_EQ(report()["announced-size"], "32768");
}

// A chip the game fills exactly has no part of its own: one hash line,
// one verdict.
TEST_F(DumpCheck, WholeChipDumpOfAGameThatFillsTheChipIsHashedOnce)
{
    // 0x8000 bytes are just the 32768 that the header byte announces.
    std::vector<uint8_t> chip(0x8000, 0x5A);
    chip[0x148] = 0;  // 32 KB: the whole chip
    files.put("all.gb", chip);
    run.kind = dump_kind::whole_chip;
    run.option = "-ba";
    run.file_name = "all.gb";
    EXPECT_EQ(finish(), 0);
    // Compared whole, so a second hash line would fail. The expected digests come from digests_of,
    // so this tests the line and not the hashing.
    EXPECT_EQ(err, "kfl14: all.gb: 32768 bytes, CRC32 " +
                       crc32_text(digests_of(chip.data(), chip.size()).crc32) + ", SHA-1 " +
                       hex_digits(digests_of(chip.data(), chip.size()).sha1) + "\n");
}

// A DAT that lists the whole chip's bytes (a game that fills it, whatever
// its header says) decides the status, though the announced part matches
// nothing.
TEST_F(DumpCheck, WholeChipMatchDecidesWhenTheAnnouncedPartMatchesNothing)
{
    std::vector<uint8_t> chip(0x10000, 0x33);
    chip[0x148] = 0;  // announces 32 KB
    files.put("all.gb", chip);
    // Taken after the header byte is set, as that byte counts in the digests.
    const Digests whole = digests_of(chip.data(), chip.size());
    // The entry has the size and hashes of the full 65536 bytes; the first 32768 have none.
    files.put("gb.dat",
              bytes_of(test::logiqx("D", "1",
                                    {{"Whole", "size=\"65536\" crc=\"" + crc32_text(whole.crc32) +
                                                   "\" sha1=\"" + hex_digits(whole.sha1) + "\""}})));
    run.kind = dump_kind::whole_chip;
    run.option = "-ba";
    run.file_name = "all.gb";
    dump_use_dat("gb.dat");
    EXPECT_EQ(finish(), 0) << err;
    EXPECT_NE(err.find("kfl14: all.gb is a good dump: it matches \"Whole\" in D (1), status good\n"),
              std::string::npos)
        << err;
    // The miss of the announced part must not be told in these words, which would contradict the
    // good dump above.
    EXPECT_EQ(err.find("matches no entry"), std::string::npos) << err;
}

}  // namespace
