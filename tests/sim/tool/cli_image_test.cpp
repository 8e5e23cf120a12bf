// kfl14-sim mkrom: the sizes, types and RAM sizes it takes, what it refuses,
// and the images it writes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/bench/test_rom.h"
#include "sim/bench/text.h"
#include "sim/hardware/mapper.h"
#include "tests/sim/tool/cli_fixture.h"
#include "tests/support/files.h"

namespace {

using test::read_bytes;
using test::Result;
using test::snapshot;
using tooltest::Cli;

// Runs mkrom as a process and checks its exit code, the text it prints and the image it leaves in
// the scratch directory. Images are read back and checked at header bytes 0x147 (cartridge type),
// 0x148 (ROM size code) and 0x149 (RAM size code), or compared whole with what sim::make_test_rom
// builds in the test's own process. Refused runs go through the fixture's expect_refusal, and a
// directory snapshot or a look for the file shows that they made nothing. A case starts with a
// scratch directory of its own, so names can repeat between cases; within a case, writing a name
// again takes --force.
constexpr uint32_t k = 1024;

// Every size form gives the same size, and the header's ROM size code is
// the one of that size for every size a cartridge has, 32K to 8M.
TEST_F(Cli, MkromSizesInEveryFormAndTheirCodes)
{
    // K and KB both count 1024 bytes, so 2048K is 2048 * 1024 = 2097152 = 0x200000. The code is 6
    // because 32K << 6 is 2048K.
    for (const char* size : {"2097152", "2048K", "2048KB", "2M", "2MB", "2mb", "0x200000"}) {
        SCOPED_TRACE(size);
        Result r = run({"mkrom", "s.gb", "--size", size, "--force"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> image = read_bytes(scratch_ / "s.gb");
        EXPECT_EQ(image.size(), 2048u * k);
        EXPECT_EQ(image[0x148], 6);
    }
    // Code 0 is 32768 bytes and code 8 is 32768 << 8 = 8388608. The text from size_text serves
    // twice, as the argument and as the text expected in the output, so mkrom has to read the form
    // it prints.
    for (uint8_t code = 0; code <= 8; code++) {
        const uint32_t size = (32 * k) << code;
        SCOPED_TRACE(size);
        Result r = run({"mkrom", "c.gb", "--size", sim::size_text(size), "--force"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> image = read_bytes(scratch_ / "c.gb");
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image[0x148], code);
        // The code is printed in decimal behind "0x0", which matches the hexadecimal form because
        // the codes stop at 8.
        EXPECT_NE(r.out.find("(" + sim::size_text(size) + ", ROM size code 0x0" + std::to_string(code) + ")"),
                  std::string::npos)
            << r.out;
    }
}

// A size no cartridge has is refused with its reason, and no file is made;
// the size a cartridge's header cannot describe (above 8M) among them.
TEST_F(Cli, MkromRefusesSizesNoCartridgeHas)
{
    struct Case {
        const char* size;
        std::vector<std::string> named;
    };
    // The rows around 32 bits guard the parsing: 4096M is 4294967296, one more than a uint32_t
    // holds, and would wrap to 0 if it were narrowed before the check. Asking for the full number
    // in the message shows that it was not. 16M would need code 9, and 336 is 0x150, the first
    // byte after the cartridge header.
    const Case cases[] = {
        {"1MiB", {"not a size", "K, KB, M or MB"}},
        {"lots", {"not a size"}},
        {"-32K", {"not a size"}},
        {"16M", {"16777216 bytes", "no Game Boy cartridge holds more than 8M", "ROM size code 0x08"}},
        {"4096M", {"4294967296 bytes", "more than 8M"}},
        {"4294967295", {"4294967295 bytes", "more than 8M"}},
        {"0x7fffffff", {"2147483647 bytes", "more than 8M"}},
        {"100", {"100 bytes", "at least 336"}},
    };
    // Taken once, before the first refusal, and compared after each of the two loops, so the run
    // that does write a file has to come after both.
    auto before = snapshot(scratch_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Result r = run({"mkrom", "x.gb", "--size", c.size});
        expect_refusal(r, "--size " + std::string(c.size));
        for (const std::string& part : c.named) EXPECT_NE(r.err.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(snapshot(scratch_.path()) == before) << "no file made";

    // An MBC2 drives four ROM bank lines: 256K at most, by name or by code.
    for (const char* type : {"mbc2", "5", "0x06"}) {
        SCOPED_TRACE(type);
        // 512K is 32 banks of 16K, twice the 16 that four lines can select. The size is a regular
        // one with a code of its own, so the refusal has to come from the type.
        Result r = run({"mkrom", "x.gb", "--size", "512K", "--type", type});
        expect_refusal(r, "--size 512K");
        EXPECT_NE(r.err.find("an MBC2"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("give 256K or less"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(snapshot(scratch_.path()) == before) << "no file made";
    // The limit itself, 16 banks, is accepted. The name stands for type 0x06 even without --ram.
    Result mbc2 = run({"mkrom", "m2.gb", "--size", "256K", "--type", "mbc2"});
    ASSERT_EQ(mbc2.code, 0) << mbc2.err;
    EXPECT_NE(mbc2.out.find("type 0x06 (mapper mbc2)"), std::string::npos) << mbc2.out;

    // An odd size below 8M is an image kfl14 refuses, and is made to be so.
    Result odd = run({"mkrom", "odd.gb", "--size", "40000"});
    // 40000 lies between 32K and 64K, so the header says 64K while the file keeps its 40000 bytes
    // and is not padded.
    ASSERT_EQ(odd.code, 0) << odd.err;
    EXPECT_EQ(read_bytes(scratch_ / "odd.gb").size(), 40000u);
    EXPECT_NE(odd.out.find("an odd size, which ROM size code 0x01 rounds up to 64K"), std::string::npos)
        << odd.out;
}

// --type takes codes and mapper names, a name giving its type with RAM and
// battery when the image has RAM; each such type is one the simulator
// gives that mapper. --ram takes codes and sizes.
TEST_F(Cli, MkromTypesByNameAndRamBySize)
{
    struct Case {
        std::vector<std::string> options;
        uint8_t type;
        uint8_t ram;
    };
    // Codes do not follow the sizes: 2K, 8K, 32K, 128K and 64K are codes 1 to 5. Plain numbers
    // such as 3 are taken as codes and 8192 or 32768 as sizes. The rows with --ram alone keep the
    // default type 0x19: RAM turns a mapper name into its type with RAM, as mbc5 becomes 0x1B, but
    // leaves the default type as it is.
    const Case cases[] = {
        {{"--type", "0x1B", "--ram", "3"}, 0x1B, 3},
        {{"--type", "27", "--ram", "32K"}, 0x1B, 3},
        {{"--type", "mbc5", "--ram", "32KB"}, 0x1B, 3},
        {{"--type", "MBC5"}, 0x19, 0},
        {{"--type", "mbc1", "--ram", "8K"}, 0x03, 2},
        {{"--type", "mbc1"}, 0x01, 0},
        {{"--type", "mbc3", "--ram", "32768"}, 0x13, 3},
        {{"--type", "mbc3"}, 0x11, 0},
        {{"--type", "none", "--ram", "8192"}, 0x09, 2},
        {{"--type", "none"}, 0x00, 0},
        {{"--type", "camera", "--ram", "128K"}, 0xFC, 4},
        {{"--type", "mbc2"}, 0x06, 0},
        {{"--type", "mbc7"}, 0x22, 0},
        {{"--ram", "2K"}, 0x19, 1},
        {{"--ram", "64K"}, 0x19, 5},
        {{"--ram", "0x04"}, 0x19, 4},
        {{"--ram", "0xFF"}, 0x19, 0xFF},
        {{"--ram", "0"}, 0x19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"mkrom", "t.gb", "--size", "64K", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> image = read_bytes(scratch_ / "t.gb");
        EXPECT_EQ(image[0x147], c.type);
        EXPECT_EQ(image[0x149], c.ram);
        // Rows that give the type as a number have no mapper name to look up. For the others, the
        // type written must lead back to the same row of the mapper table; MBC5 is put in lower
        // case for that lookup.
        if (c.options[0] == "--type" && c.options[1] != "0x1B" && c.options[1] != "27") {
            const sim::MapperKind* kind = sim::mapper_for_cart_type(c.type);
            ASSERT_NE(kind, nullptr);
            EXPECT_EQ(kind->name, sim::mapper_kind(c.options[1] == "MBC5" ? "mbc5" : c.options[1])->name);
        }
    }
    // 0x100 is one more than a header byte holds, and 0x100000000 one more than a 32-bit seed. 16K
    // and 4096 are proper numbers, but no RAM size code stands for them.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--type", "0x100"},
                                               {"--type", "mbc6"},
                                               {"--type", "flash"},
                                               {"--ram", "16K"},
                                               {"--ram", "4096"},
                                               {"--ram", "0x100"},
                                               {"--ram", "lots"},
                                               {"--seed", "-1"},
                                               {"--seed", "0x100000000"}}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        std::vector<std::string> args = {"mkrom", "bad.gb", "--size", "64K"};
        args.insert(args.end(), bad.begin(), bad.end());
        // The message must quote the option together with its value, which tells the user what to
        // correct when several options were given.
        expect_refusal(run(args), bad[0] + " " + bad[1]);
        EXPECT_NE(::access((scratch_ / "bad.gb").c_str(), F_OK), 0);
    }
}

// One line says what was written; an existing file stays unless --force.
TEST_F(Cli, MkromSaysWhatItWroteAndOverwritesOnlyWithForce)
{
    // The line is compared whole, so a change of its wording has to be made here too. 1M is 32K <<
    // 5, hence code 0x05, and mbc5 with RAM gives type 0x1B.
    Result r = run({"mkrom", "t.gb", "--size", "1M", "--type", "mbc5", "--ram", "32K", "--title", "DEMO"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "wrote t.gb: 1048576 bytes (1M, ROM size code 0x05), type 0x1B (mapper mbc5), RAM size code "
              "0x03 (32K), title \"DEMO\", seed 0\n");
    EXPECT_EQ(r.err, "");

    test::write_text(scratch_ / "mine.gb", "keep me");
    expect_refusal(run({"mkrom", "mine.gb", "--size", "32K"}), "mine.gb exists: give --force");
    EXPECT_EQ(test::read_text(scratch_ / "mine.gb"), "keep me");
    // The link's target is relative to the directory the link is in, so it leads to mine.gb.
    // Writing through it would destroy that file just as well, so the link's own name counts as
    // existing.
    ASSERT_EQ(::symlink("mine.gb", (scratch_ / "link.gb").c_str()), 0);
    expect_refusal(run({"mkrom", "link.gb", "--size", "32K"}), "link.gb exists");
    EXPECT_EQ(test::read_text(scratch_ / "mine.gb"), "keep me");

    // No type or title is given, so the expected image has the defaults for 32K: type 0x00 and the
    // title KFL14 TEST. Comparing it whole also shows that nothing of the old text is left.
    Result forced = run({"mkrom", "mine.gb", "--size", "32K", "--force"});
    ASSERT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(read_bytes(scratch_ / "mine.gb"), sim::make_test_rom({32 * k, 0x00, 0, "KFL14 TEST"}));
    expect_refusal(run({"mkrom", "no/such/x.gb", "--size", "64K"}), "no/such/x.gb");
}

// The seed changes every bank's contents and nothing of the header; the
// same seed gives the same image, seed 0 the image without one.
TEST_F(Cli, MkromSeedsGiveBanksOfTheirOwn)
{
    ASSERT_EQ(run({"mkrom", "s0.gb", "--size", "64K"}).code, 0);
    ASSERT_EQ(run({"mkrom", "z.gb", "--size", "64K", "--seed", "0"}).code, 0);
    ASSERT_EQ(run({"mkrom", "s1.gb", "--size", "64K", "--seed", "1"}).code, 0);
    ASSERT_EQ(run({"mkrom", "s1b.gb", "--size", "64K", "--seed", "1"}).code, 0);
    // The largest seed, printed in decimal whatever form it was given in.
    Result r = run({"mkrom", "s2.gb", "--size", "64K", "--seed", "0xFFFFFFFF"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("seed 4294967295"), std::string::npos) << r.out;

    std::vector<uint8_t> s0 = read_bytes(scratch_ / "s0.gb");
    EXPECT_EQ(s0, sim::make_test_rom({64 * k, 0x19, 0, "KFL14 TEST"}));
    EXPECT_EQ(read_bytes(scratch_ / "z.gb"), s0);
    std::vector<uint8_t> s1 = read_bytes(scratch_ / "s1.gb");
    EXPECT_EQ(read_bytes(scratch_ / "s1b.gb"), s1);
    std::vector<uint8_t> s2 = read_bytes(scratch_ / "s2.gb");
    for (const std::vector<uint8_t>* other : {&s1, &s2}) {
        ASSERT_EQ(other->size(), s0.size());
        for (uint32_t bank = 0; bank < 4; bank++) {
            SCOPED_TRACE(bank);
            uint32_t differ = 0;
            // The address counts from the start of the image, so the gap from 0x100 to 0x14F falls
            // in bank 0 alone. More than 0x2000 of a bank's 0x4000 bytes must differ; they cannot
            // all do so, since the first byte of each page is the same for any seed tested here.
            for (uint32_t a = bank * 0x4000; a < (bank + 1) * 0x4000; a++)
                if ((a < 0x100 || a >= 0x150) && (*other)[a] != s0[a]) differ++;
            EXPECT_GT(differ, 0x4000u / 2) << "most bytes of every bank differ by seed";
        }
        // The range ends before 0x14E because the two bytes there are the checksum over the whole
        // ROM, which follows the contents and so may change with the seed.
        EXPECT_TRUE(std::equal(s0.begin() + 0x100, s0.begin() + 0x14E, other->begin() + 0x100))
            << "the header stays";
        for (uint32_t page = 0; page < 64 * k / 256; page++)
            EXPECT_EQ((*other)[page * 256], s0[page * 256]) << "each page still starts with its bank number";
    }
}

}  // namespace
