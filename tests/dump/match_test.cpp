// The verdicts: a dump ("123456789", by its published hashes) looked up in
// DATs that list it well, badly or not at all.

#include "dump/match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dump/dat_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using test::dump_crc32;
using test::dump_rom;
using test::dump_sha1;

// Each row becomes one or more DAT files that are written out, read back with load_dat and
// searched by match_dump for the digests of one fixed dump of 9 bytes. The row's verdict, game and
// DAT index are then held against the Match that comes back, whose dat points into the loaded
// vector. The order of a row's DATs counts, since several rows have entries in different DATs
// compete for the dump. A no_match row leaves game and dat at their defaults, because the test
// returns before it reads them.
struct Case {
    const char* name;
    std::vector<std::string> dats;  // each DAT's file content
    Verdict verdict;
    std::string game = "";  // the entry named
    size_t dat = 0;         // the DAT it is in
    bool size_differs = false;
    bool zip = false;  // the DATs are the zip archives they are downloaded as
};

// The rom argument goes in as raw attribute text, so callers bring their own quotes. The Beta
// entry stands first and has the dump's size, 9, but another CRC32: a lookup that went by size
// alone, or stopped at the first entry, would name the wrong game.
std::string one(const std::string& rom, const std::string& name = "Alpha (World)")
{
    return test::logiqx("Nintendo - Game Boy", "20261201",
                        {{"Beta (Japan)", "size=\"9\" crc=\"01234567\""}, {name, rom}});
}

// The strings here are defined ahead of the table because objects at namespace scope are
// initialized in the order of the file, and the table copies them.
const std::string sha256 = "sha256=\"" + test::dump_sha256 + "\"";
// Size, CRC32 and SHA-1 all differ from the dump's, so this DAT gives no_match alone and lets the
// next DAT decide when it comes first.
const std::string not_listing_it =
    one("size=\"3\" crc=\"" + test::other_crc32 + "\" sha1=\"" + test::other_sha1 + "\"");

// What separates the verdicts is which hashes agree. The dump's CRC32 beside another SHA-1 is a
// bad_dump that still names the entry, while an MD5 that differs with no CRC32 beside it is a
// plain no_match. In size_mismatch both hashes agree but the entry says 16 bytes for a dump of 9,
// hence bad_dump with size_differs set.
const Case cases[] = {
    {.name = "match_verified",
     .dats = {one(dump_rom(sha256 + " status=\"verified\""))},
     .verdict = Verdict::good,
     .game = "Alpha (World)"},
    {.name = "match_good", .dats = {one(dump_rom())}, .verdict = Verdict::good, .game = "Alpha (World)"},
    {.name = "match_upper_case_hashes",
     .dats = {one("size=\"9\" crc=\"CBF43926\" sha1=\"F7C3BC1D808E04732ADF679965CCC34CA7AE3441\"")},
     .verdict = Verdict::good,
     .game = "Alpha (World)"},
    {.name = "crc_only_match",
     .dats = {one("size=\"9\" crc=\"" + dump_crc32 + "\" sha1=\"" + test::other_sha1 + "\"")},
     .verdict = Verdict::bad_dump,
     .game = "Alpha (World)"},
    {.name = "sha256_differs",
     .dats = {one(dump_rom("sha256=\"" + std::string(64, '0') + "\""))},
     .verdict = Verdict::bad_dump,
     .game = "Alpha (World)"},
    {.name = "baddump_entry",
     .dats = {one(dump_rom("status=\"baddump\""))},
     .verdict = Verdict::baddump,
     .game = "Alpha (World)"},
    {.name = "size_mismatch",
     .dats = {one("size=\"16\" crc=\"" + dump_crc32 + "\" sha1=\"" + dump_sha1 + "\"")},
     .verdict = Verdict::bad_dump,
     .game = "Alpha (World)",
     .size_differs = true},
    {.name = "nodump_entry_never_matches",
     .dats = {one(dump_rom("status=\"nodump\""))},
     .verdict = Verdict::no_match},
    {.name = "no_match", .dats = {not_listing_it}, .verdict = Verdict::no_match},
    {.name = "two_dats_match_in_the_second",
     .dats = {not_listing_it, one(dump_rom(), "Alpha (Europe)")},
     .verdict = Verdict::good,
     .game = "Alpha (Europe)",
     .dat = 1},
    {.name = "good_entry_before_baddump_entry",
     .dats = {one(dump_rom("status=\"baddump\""), "Alpha (Bad)"), one(dump_rom(), "Alpha (Good)")},
     .verdict = Verdict::good,
     .game = "Alpha (Good)",
     .dat = 1},
    {.name = "match_before_crc_only",
     .dats = {one("size=\"9\" crc=\"" + dump_crc32 + "\" sha1=\"" + test::other_sha1 + "\"", "Collision"),
              one(dump_rom(), "Alpha (World)")},
     .verdict = Verdict::good,
     .game = "Alpha (World)",
     .dat = 1},
    // An entry that gives no hash at all agrees with every dump of its size:
    // it never matches.
    {.name = "entry_without_any_hash_never_matches",
     .dats = {one("size=\"9\"")},
     .verdict = Verdict::no_match},
    // One hash is enough, whichever it is.
    {.name = "md5_only_entry_matches_on_it",
     .dats = {one("size=\"9\" md5=\"" + test::dump_md5 + "\"")},
     .verdict = Verdict::good,
     .game = "Alpha (World)"},
    {.name = "sha256_only_entry_matches_on_it",
     .dats = {one("size=\"9\" " + sha256)},
     .verdict = Verdict::good,
     .game = "Alpha (World)"},
    {.name = "md5_only_entry_that_differs_does_not_match",
     .dats = {one("size=\"9\" md5=\"" + std::string(32, '0') + "\"")},
     .verdict = Verdict::no_match},
    // Across DATs the verified entry wins over a good one and a baddump one
    // named before it.
    {.name = "verified_entry_outranks_good_and_baddump_across_dats",
     .dats = {one(dump_rom("status=\"baddump\""), "Alpha (Bad)"), one(dump_rom(), "Alpha (Good)"),
              one(dump_rom("status=\"verified\""), "Alpha (Verified)")},
     .verdict = Verdict::good,
     .game = "Alpha (Verified)",
     .dat = 2},
    // Of two entries with the dump's CRC32 alone, the bad-dump verdict names
    // the first.
    {.name = "bad_dump_names_the_first_crc_only_entry",
     .dats = {one("size=\"9\" crc=\"" + dump_crc32 + "\" sha1=\"" + test::other_sha1 + "\"", "First"),
              one("size=\"10\" crc=\"" + dump_crc32 + "\"", "Second")},
     .verdict = Verdict::bad_dump,
     .game = "First"},
    {.name = "zipped_dat",
     .dats = {one(dump_rom("status=\"verified\""))},
     .verdict = Verdict::good,
     .game = "Alpha (World)",
     .zip = true},
};

class Verdicts : public testing::TestWithParam<Case> {};

TEST_P(Verdicts, NameTheEntry)
{
    const Case& c = GetParam();
    test::TempDir dir;
    // Sized once, before loading: the check on m.dat compares addresses, so the elements must stay
    // where they are until the end of the test.
    std::vector<Dat> dats(c.dats.size());
    for (size_t n = 0; n < c.dats.size(); ++n) {
        // The number in the file name is the DAT's index in the row, dat0.dat then dat1.dat, so a
        // load error can be traced to its DAT.
        const std::string name = "dat" + std::to_string(n) + (c.zip ? ".zip" : ".dat");
        dir.write(name, c.zip ? test::zipped("Nintendo - Game Boy.dat", c.dats[n]) : c.dats[n]);
        std::string error;
        ASSERT_TRUE(load_dat(dir / name, dats[n], error)) << error;
    }
    const Match m = match_dump(dats, digests_of(test::dump_bytes.data(), test::dump_bytes.size()));
    EXPECT_EQ(m.verdict, c.verdict);
    // Without a match there is no entry to look at, and the checks below would go through a null
    // pointer.
    if (c.verdict == Verdict::no_match) {
        EXPECT_EQ(m.rom, nullptr);
        return;
    }
    // An ASSERT, because the next line dereferences rom.
    ASSERT_NE(m.rom, nullptr);
    EXPECT_EQ(m.rom->game, c.game);
    // Comparing the address tells apart two DATs with the same header, as all the DATs made by
    // one() have.
    EXPECT_EQ(m.dat, &dats[c.dat]);
    EXPECT_EQ(m.size_differs, c.size_differs);
}

// The row's name ends the test's name, as in Table/Verdicts.NameTheEntry/match_good, so it must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Verdicts, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
