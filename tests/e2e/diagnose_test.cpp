// kfl14 --diagnose on benches with the contact faults: each fault is named
// by its line, a good cartridge gives none, and the save RAM test keeps the
// save.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::vector<std::string> bench;  // options of "kfl14-sim new", after --rom FILE
    const char* rom;                // game.gb (256 KB MBC5, 32 KB RAM) or small.gb (32 KB, 8 banks announced)
    std::vector<std::string> says;  // the finding lines hold these, in order; none: no fault found
};

const Case cases[] = {
    {"good_flash_cartridge", {"--flash", "mx16"}, "game.gb", {}},
    {"good_mask_rom", {"--flash", "none"}, "game.gb", {}},
    {"good_winbond", {"--flash", "win4"}, "game.gb", {}},
    // mGBA's cartridge, a model of the real part that is not ours.
    {"good_mgba_cartridge", {"--cartridge", "mgba"}, "game.gb", {}},
    {"mgba_d5_stuck_at_1",
     {"--cartridge", "mgba", "--stuck-data-line", "5=1"},
     "game.gb",
     {"data line D5 reads 1 at every"}},
    {"mgba_a7_open",
     {"--cartridge", "mgba", "--open-address-line", "7"},
     "game.gb",
     {"address line A7 does not reach"}},
    {"no_cartridge",
     {"--flash", "mx16", "--no-cartridge"},
     "game.gb",
     {"every address reads 0xff: the bus floats"}},
    {"d0_stuck_at_0",
     {"--flash", "none", "--stuck-data-line", "0=0"},
     "game.gb",
     {"data line D0 reads 0 at every"}},
    {"d3_stuck_at_1",
     {"--flash", "mx16", "--stuck-data-line", "3=1"},
     "game.gb",
     {"data line D3 reads 1 at every"}},
    {"d7_stuck_at_0",
     {"--flash", "win4", "--stuck-data-line", "7=0"},
     "game.gb",
     {"data line D7 reads 0 at every"}},
    {"d2_and_d5_shorted",
     {"--flash", "mx16", "--shorted-data-lines", "2,5"},
     "game.gb",
     {"data lines D2 and D5 always read alike, where the logo has them differ"}},
    {"d0_and_d1_shorted",
     {"--flash", "none", "--shorted-data-lines", "0,1"},
     "game.gb",
     {"data lines D0 and D1 always read alike"}},
    {"a0_open",
     {"--flash", "none", "--open-address-line", "0"},
     "game.gb",
     {"address line A0 does not reach"}},
    {"a4_open",
     {"--flash", "mx16", "--open-address-line", "4"},
     "game.gb",
     {"address line A4 does not reach"}},
    {"a8_open",
     {"--flash", "none", "--open-address-line", "8"},
     "game.gb",
     {"address line A8 does not reach"}},
    {"a11_open",
     {"--flash", "mx16", "--open-address-line", "11"},
     "game.gb",
     {"address line A11 does not reach"}},
    {"a13_open",
     {"--flash", "none", "--open-address-line", "13"},
     "game.gb",
     {"address line A13 does not reach"}},
    {"a14_open",
     {"--flash", "none", "--open-address-line", "14"},
     "game.gb",
     {"address line A14 does not reach"}},
    // The ROM is never selected: as without a cartridge.
    {"a15_open", {"--flash", "none", "--open-address-line", "15"}, "game.gb", {"every address reads 0xff"}},
    {"no_bank_switching",
     {"--flash", "none", "--mapper", "none"},
     "small.gb",
     {"bank switching does not work: banks 2 to 7 all read as bank 1"}},
    {"unsteady_header_byte",
     {"--flash", "mx16", "--flaky-rom-byte", "0x134"},
     "game.gb",
     {"unsteady reads: 1 of the 80 header bytes read 128 times each changed (0x0134), data bits D0 flipped"}},
};

class Diagnose : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        fs::create_directories(work());
        tool({"mkrom", "game.gb", "--size", "256K", "--type", "0x19", "--ram", "3"});
        // 32 KB that announce 8 banks: a cartridge whose mapper does not switch.
        tool({"mkrom", "small.gb", "--size", "32K"});
        ASSERT_TRUE(test::poke(work() + "/small.gb", 0x148, 0x02));
    }
    std::string work() const { return root_ / "work"; }
    void tool(const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, work(), {}, root_.path());
        ASSERT_EQ(r.code, 0) << "kfl14-sim " << args[0] << ": " << r.err;
    }
    test::Result kfl14(const std::vector<std::string>& args)
    {
        return test::run_program(test::program_path("kfl14"), args, work(),
                                 {"KFL14_SIM=" + (root_ / "bench")}, root_.path());
    }
    test::TempDir root_;
};

TEST_P(Diagnose, NamesTheFaultOrNone)
{
    const Case& c = GetParam();
    std::vector<std::string> args = {"new", root_ / "bench", "--rom", c.rom};
    args.insert(args.end(), c.bench.begin(), c.bench.end());
    tool(args);
    const std::vector<uint8_t> rom_before = test::read_bytes(root_ / "bench/rom.bin");

    const test::Result r = kfl14({"--diagnose"});
    EXPECT_EQ(r.out.substr(0, test::banner.size()), test::banner);
    if (c.says.empty()) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(
            r.err,
            "kfl14: diagnosis: no fault found: the cartridge answers, its logo reads right, its address "
            "lines and bank switching work and its reads are steady\n");
    } else {
        EXPECT_EQ(r.code, 4);
        size_t at = 0;
        for (const std::string& says : c.says) {
            at = r.err.find("kfl14: diagnosis: " + says, at);
            EXPECT_NE(at, std::string::npos) << says << "\n" << r.err;
        }
        // Each finding one line, with what to do; nothing else.
        size_t lines = 0;
        for (size_t from = 0; from < r.err.size(); from = r.err.find('\n', from) + 1) {
            EXPECT_EQ(r.err.compare(from, 18, "kfl14: diagnosis: "), 0) << r.err;
            EXPECT_NE(r.err.find(": ", from + 18), std::string::npos);
            lines++;
        }
        EXPECT_EQ(lines, c.says.size()) << r.err;
    }
    EXPECT_TRUE(test::read_bytes(root_ / "bench/rom.bin") == rom_before) << "the ROM changed";
}

INSTANTIATE_TEST_SUITE_P(Faults, Diagnose, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

class DiagnoseSram : public Diagnose {};

// The save RAM test writes and reads back a few bytes of every bank, and
// the save is what it was afterwards; a bank register that never switches
// shows as banks that are not apart.
TEST_F(DiagnoseSram, TestsTheSaveAndKeepsIt)
{
    // (Not on mGBA's cartridge: its MBC5 takes only 0x00 as the RAM's
    // disable, so the enable sequence's two writes into the window reach
    // its save, with -bsa as here.)
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "bank register stuck" : "good save RAM");
        fs::remove_all(root_ / "bench");
        std::vector<std::string> args = {"new", root_ / "bench", "--rom", "game.gb", "--flash", "mx16"};
        if (stuck) args.push_back("--sram-bank-stuck");
        tool(args);
        const std::vector<uint8_t> save = test::random_bytes(fs::file_size(root_ / "bench/sram.bin"), 11);
        test::write_bytes(root_ / "bench/sram.bin", save);

        const test::Result r = kfl14({"--diagnose", "--diagnose-sram"});
        EXPECT_EQ(r.code, stuck ? 4 : 0) << r.err;
        if (stuck)
            EXPECT_NE(r.err.find("kfl14: diagnosis: save RAM bank 0 shows another bank's byte"),
                      std::string::npos)
                << r.err;
        else
            EXPECT_EQ(r.err.find("save RAM"), std::string::npos) << r.err;
        EXPECT_TRUE(test::read_bytes(root_ / "bench/sram.bin") == save) << "the save changed";
    }
    // Without --diagnose-sram the save RAM is not touched at all.
    const test::Result plain = kfl14({"--diagnose"});
    EXPECT_EQ(plain.code, 0);
}

}  // namespace
