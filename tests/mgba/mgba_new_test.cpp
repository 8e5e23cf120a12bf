// kfl14-sim new --cartridge mgba, and what a run on such a bench needs:
// the options it refuses, a bench it cannot swap, and a kfl14 with no
// kfl14-sim to run the cartridge.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture of the tests on a bench holding mGBA's cartridge. Each test runs on an object of its
// own, so game.gb, the benches and the files saved in one test are never seen by the next.
class MgbaNew : public testing::Test {
protected:
    // Skipping here, or failing the ASSERT, ends the test before its body runs, so the bodies need
    // no check of their own for libmgba or game.gb.
    void SetUp() override
    {
#ifndef KFL14_HAVE_MGBA
        GTEST_SKIP()
            << "libmgba is not installed (tools/deps.sh installs libmgba-dev): kfl14-sim runs no mGBA";
#endif
        // These choices come back as numbers in the expected report: 64K is its 65536 bytes, mbc5
        // with RAM its cartridge type 0x1B, and 8K its save file of 8192 bytes.
        ASSERT_EQ(sim({"mkrom", "game.gb", "--size", "64K", "--type", "mbc5", "--ram", "8K"}).code, 0);
    }
    // Runs kfl14-sim in the temporary directory, so a relative name in args and the same name
    // under dir_ mean one file.
    test::Result sim(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14-sim"), args, dir_.path(), {}, dir_.path());
    }

    test::TempDir dir_;
};

// One message answers all four mistakes: no ROM at all, or a ROM together with an option that
// would contradict its header.
TEST_F(MgbaNew, TheHeaderAloneDescribesTheCartridge)
{
    const std::string fix =
        "--cartridge mgba is mGBA's mask-ROM cartridge with the mapper and save its ROM's "
        "header names: give the ROM with --rom FILE, and leave out --flash, --mapper and --sram";
    // The first list is written with its type because the bare braces after it give the compiler
    // nothing to deduce the element type from.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                  {"--rom", "game.gb", "--sram", "32K"},
                                                  {"--rom", "game.gb", "--mapper", "mbc1"},
                                                  {"--rom", "game.gb", "--flash", "mx16"}}) {
        std::vector<std::string> args = {"new", "bench", "--cartridge", "mgba"};
        args.insert(args.end(), extra.begin(), extra.end());
        const test::Result made = sim(args);
        EXPECT_EQ(made.code, 1);
        EXPECT_EQ(made.err, "kfl14-sim: " + fix + "\n");
        // The rounds share the name bench, so a refusal that left a directory behind would also
        // spoil the rounds after it.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "bench"));
    }
}

TEST_F(MgbaNew, ABenchIsMadeWithMgbasBlankSaveAndCannotBeSwapped)
{
    const test::Result made = sim({"new", "bench", "--cartridge", "mgba", "--rom", "game.gb"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(
        made.out,
        "made the bench bench: mGBA's cartridge, mask ROM of 65536 bytes, the mapper and save mGBA gives it "
        "(from cartridge type 0x1B), save file of 8192 bytes\n");
    // The blank save is compared whole: 8192 bytes, each zero, so both a wrong size and a stray
    // byte show.
    EXPECT_EQ(test::read_bytes(dir_ / "bench/sram.bin"), std::vector<uint8_t>(8192, 0));
    EXPECT_NE(test::read_text(dir_ / "bench/config.toml").find("cartridge = 'mgba'"), std::string::npos);

    // The swap itself is well formed and its ROM exists, so what is refused is the kind of
    // cartridge the bench holds.
    const test::Result swapped = sim({"swap", "bench", "--flash", "none", "--rom", "game.gb"});
    EXPECT_EQ(swapped.code, 1);
    EXPECT_EQ(
        swapped.err,
        "kfl14-sim: the bench bench holds mGBA's cartridge, whose save file is mGBA's: make a new bench for "
        "another cartridge (kfl14-sim new DIR ...)\n");
}

// A Camera's RAM starts as the bench's own Camera's does: its album, with
// the test photos asked for.
TEST_F(MgbaNew, ACamerasSaveStartsWithTheBenchsAlbum)
{
    ASSERT_EQ(sim({"mkrom", "camera.gb", "--size", "64K", "--type", "camera", "--ram", "128K"}).code, 0);
    for (const char* photos : {"0", "3"}) {
        std::vector<std::string> extra;
        // Zero photos means leaving the option out, since kfl14-sim takes --photos 0 for a usage
        // error.
        if (std::string(photos) != "0") extra = {"--photos", photos};
        std::vector<std::string> mgba = {
            "new", std::string("mgba") + photos, "--cartridge", "mgba", "--rom", "camera.gb"};
        // The two benches differ in whose cartridge they hold, not in ROM or photos, so the saves
        // can be compared byte for byte.
        std::vector<std::string> ours = {"new",      std::string("ours") + photos, "--flash", "none", "--rom",
                                         "camera.gb"};
        mgba.insert(mgba.end(), extra.begin(), extra.end());
        ours.insert(ours.end(), extra.begin(), extra.end());
        const test::Result made = sim(mgba);
        ASSERT_EQ(made.code, 0) << made.err;
        ASSERT_EQ(sim(ours).code, 0);
        EXPECT_EQ(test::read_bytes(dir_ / (std::string("mgba") + photos + "/sram.bin")),
                  test::read_bytes(dir_ / (std::string("ours") + photos + "/sram.bin")))
            << photos << " photos";
    }
}

// kfl14 alone, with no kfl14-sim beside it or on PATH: the run says what
// it needs, and the bench is as it was.
TEST_F(MgbaNew, WithoutKfl14SimTheRunSaysWhatItNeeds)
{
    ASSERT_EQ(sim({"new", "bench", "--cartridge", "mgba", "--rom", "game.gb"}).code, 0);
    std::filesystem::create_directory(dir_ / "alone");
    // The copy leaves the build directory, where kfl14-sim may lie beside kfl14. PATH is narrowed
    // to the new directory below for the same reason: an installed kfl14-sim would otherwise be
    // found.
    std::filesystem::copy_file(test::program_path("kfl14"), dir_ / "alone/kfl14");
    // Taken before the run, so that the comparison at the end shows a change to any file of the
    // bench the snapshot covers.
    const auto before = test::snapshot(dir_ / "bench");
    const test::Result run = test::run_program(dir_ / "alone/kfl14", {"-bsa", "game.sav"}, dir_.path(),
                                               {"KFL14_SIM=bench", "PATH=" + (dir_ / "alone")}, dir_.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("kfl14: cannot start kfl14-sim"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("install kfl14-sim built with libmgba beside kfl14 or on PATH"), std::string::npos)
        << run.err;
    EXPECT_EQ(test::snapshot(dir_ / "bench"), before);
    // The failed backup must not leave a save behind either, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "game.sav"));
}

}  // namespace
