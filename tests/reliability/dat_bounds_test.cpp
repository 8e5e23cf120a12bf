// DATs that would take more memory than a run may give them, on the real
// kfl14 under an address-space limit (ulimit -v in a shell of its own): a
// zip archive that claims a huge member, one whose member is larger than
// the memory left, a DAT named twice, names far too long and control bytes
// where a name is shown. Each is refused (exit 1, one line on standard
// error, before the card is touched) or shown within bounds; none aborts.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/reliability/bench_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A zip archive of one stored member, name, holding data but claiming
// claimed bytes in both its headers; flags 1 marks it encrypted.
std::string zip_of(const std::string& name, const std::string& data, uint32_t claimed, uint16_t flags = 0)
{
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string local = "PK\3\4";
    put16(local, 20);
    put16(local, flags);
    put16(local, 0);  // stored
    put32(local, 0);  // time and date
    put32(local, crc);
    put32(local, static_cast<uint32_t>(data.size()));
    put32(local, claimed);
    put16(local, static_cast<uint32_t>(name.size()));
    put16(local, 0);
    local += name + data;
    std::string central = "PK\1\2";
    put16(central, 20);
    put16(central, 20);
    put16(central, flags);
    put16(central, 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(data.size()));
    put32(central, claimed);
    put16(central, static_cast<uint32_t>(name.size()));
    put32(central, 0);  // extra and comment lengths
    put32(central, 0);  // disk, internal attributes
    put32(central, 0);  // external attributes
    put32(central, 0);  // offset of the local header
    central += name;
    std::string end = "PK\5\6";
    put32(end, 0);
    put16(end, 1);
    put16(end, 1);
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(local.size()));
    put16(end, 0);
    return local + central + end;
}

std::string dat_with_game(const std::string& game_name, const std::string& crc)
{
    return "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"" + game_name +
           "\"><rom name=\"t.gb\" size=\"65536\" crc=\"" + crc + "\"/></game>\n</datafile>\n";
}

class DatBounds : public test::BenchRun {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make_bench("kfl14-dats", "work")); }

    // kfl14 with args, its address space limited to kb kilobytes; not
    // under the address sanitizer, whose shadow memory needs far more.
    test::Result limited(unsigned kb, const std::vector<std::string>& args)
    {
#if defined(__SANITIZE_ADDRESS__)
        kb = 0;
#endif
        std::string line =
            (kb == 0 ? std::string() : "ulimit -v " + std::to_string(kb) + " && ") + "exec \"$0\" \"$@\"";
        std::vector<std::string> all = {"-c", line, bin_ + "/kfl14"};
        all.insert(all.end(), args.begin(), args.end());
        return run("/bin/sh", all, {"KFL14_SIM=" + path("bench")});
    }
};

TEST_F(DatBounds, AClaimBeyondTheLimitIsRefusedBeforeAnythingIsAllocated)
{
    test::write_text(path("work/claim.zip"), zip_of("big.dat", dat_with_game("G", "00000000"), 0xC0000000u));
    const test::Result r = limited(300000, {"-b", "back.gb", "--dat", "claim.zip"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "kfl14: the DAT named by --dat: claim.zip holds a DAT (big.dat) that unpacks to 3221225472 bytes, "
        "more than the 1073741824 bytes left of the 1073741824 that the DATs of one run may take: name the "
        "DAT of the cartridge's system alone\n");
    EXPECT_EQ(r.out.find("Tolvar"), std::string::npos) << "the card is not touched: " << r.out;
    EXPECT_FALSE(test::file_exists(path("work/back.gb")));
}

TEST_F(DatBounds, AnAllocationThatFailsIsARefusalNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room for an address-space limit";
#endif
    // 900 MB claimed, within the limit, but not within the 300 MB of address space.
    test::write_text(path("work/claim.zip"), zip_of("big.dat", dat_with_game("G", "00000000"), 900000000u));
    const test::Result r = limited(300000, {"-c", "game.gb", "--dat", "claim.zip"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "kfl14: the DAT named by --dat: claim.zip needs more memory to be read than there is: name a "
              "smaller DAT, or free memory\n");
}

TEST_F(DatBounds, AnEncryptedMemberIsNamedSo)
{
    test::write_text(path("work/locked.zip"), zip_of("gb.dat", dat_with_game("G", "00000000"), 0, 1));
    // The claimed size of an encrypted member is its real one.
    const std::string dat = dat_with_game("G", "00000000");
    test::write_text(path("work/locked.zip"), zip_of("gb.dat", dat, static_cast<uint32_t>(dat.size()), 1));
    const test::Result r = limited(300000, {"-c", "game.gb", "--dat", "locked.zip"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "kfl14: the DAT named by --dat: locked.zip: the DAT in the archive (gb.dat) is encrypted: unpack "
        "it with its password and name the DAT itself\n");
}

// The DAT named twice, by two names, counts once; a game name of 300 bytes
// with control bytes in it is shown at 256, the controls as dots, on
// standard error and in the report.
TEST_F(DatBounds, ADatNamedTwiceIsOneAndItsNamesAreShownWithinBounds)
{
    const std::string long_name = "\x1b[31m" + std::string(295, 'n');
    test::write_text(path("work/g.dat"), dat_with_game(long_name, "bb0ba151"));
    const test::Result r =
        limited(600000, {"-c", "game.gb", "--dat", "g.dat", "--dat", "./g.dat", "--report", "r.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string shown = ".[31m" + std::string(251, 'n');
    EXPECT_NE(r.err.find("matches \"" + shown + "\" in g.dat, status good\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("more DAT"), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    const std::string report = test::slurp(path("work/r.txt"));
    EXPECT_NE(report.find("\"" + shown + "\" in g.dat"), std::string::npos) << report;
    EXPECT_EQ(report.find(std::string(252, 'n')), std::string::npos);
    EXPECT_NE(report.find("dat: g.dat from g.dat\n"), std::string::npos) << "loaded once: " << report;
}

TEST_F(DatBounds, TheRootElementsNameIsShownWithoutItsControls)
{
    test::write_text(path("work/odd.dat"),
                     "<?xml version=\"1.0\"?>\n<x\x9b"
                     "2J/>\n");
    const test::Result r = limited(300000, {"-c", "game.gb", "--dat", "odd.dat"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.err,
        "kfl14: the DAT named by --dat: odd.dat is XML but not a Logiqx DAT: its root element is <x.2J>, "
        "not <datafile>: name a Logiqx XML DAT such as No-Intro's\n");
}

}  // namespace
