// kfl14-sim dat: the DAT of a bench's game, read back as kfl14 reads DATs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/dat.h"
#include "tests/sim/tool/cli_fixture.h"
#include "tests/support/process.h"

namespace {

using tooltest::Cli;

std::string sum(const std::string& program, const std::string& path)
{
    const std::string out = test::run_program(program, {path}, "/").out;
    return out.substr(0, out.find(' '));
}

// Of a flash cartridge larger than its game, the part the header announces.
TEST_F(Cli, DatListsTheAnnouncedPartOfTheBenchsGame)
{
    ASSERT_EQ(run({"mkrom", "t.gb", "--size", "64K", "--title", "A&B <C>"}).code, 0);
    ASSERT_EQ(run({"new", "b", "--flash", "mx16", "--rom", "t.gb"}).code, 0);
    const test::Result r = run({"dat", "b"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<char> bytes(r.out.begin(), r.out.end());
    Dat dat;
    std::string error;
    ASSERT_TRUE(read_dat(bytes, "out", dat, error)) << error << "\n" << r.out;
    ASSERT_EQ(dat.roms.size(), 1u);
    const DatRom& rom = dat.roms[0];
    EXPECT_EQ(rom.game, "A&B <C> (kfl14-sim bench)");
    EXPECT_EQ(rom.size, 65536u);
    EXPECT_EQ(rom.status, RomStatus::verified);
    EXPECT_TRUE(rom.has_crc32 && rom.has_md5 && rom.has_sha1 && rom.has_sha256);
    // The hashes as coreutils give them for the image written into the bench.
    const std::string image = scratch_ / "t.gb";
    EXPECT_NE(r.out.find("md5=\"" + sum("/usr/bin/md5sum", image) + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sha1=\"" + sum("/usr/bin/sha1sum", image) + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sha256=\"" + sum("/usr/bin/sha256sum", image) + "\""), std::string::npos) << r.out;
}

TEST_F(Cli, DatRefusesABlankCartridgeAndWhatIsNotABench)
{
    ASSERT_EQ(run({"new", "blank", "--flash", "win4"}).code, 0);
    expect_refusal(run({"dat", "blank"}), "write one first");
    expect_refusal(run({"dat", "absent"}), "absent");
}

}  // namespace
