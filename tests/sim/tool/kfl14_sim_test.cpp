// kfl14-sim's new, show, set and mkrom, run as a process.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/bench/bench.h"
#include "sim/bench/test_rom.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "tests/sim/tool/cli_fixture.h"
#include "tests/support/files.h"

namespace {

using test::read_bytes;
using test::read_text;
using test::Result;
using test::snapshot;
using tooltest::Cli;

// Runs kfl14-sim as a process on benches, directories that new makes, set and reset change and
// show prints. Results are read back from the printed text and from the bench's own files: the
// settings through the fixture's config_of, the memories from rom.bin and sram.bin. Cases that
// need a game first put an image into the scratch directory, with mkrom or with write_rom, because
// the runs resolve file names there. Many refusals are set between two snapshots, so that a
// command that fails is also seen to leave the files as they were.
TEST_F(Cli, NewWithoutOptionsIsAnErased16MbitCartWith128KSramOnOnePort)
{
    Result r = run({"new", "b"});
    ASSERT_EQ(r.code, 0) << r.err;
    sim::Config c = config_of(scratch_ / "b");
    // The count is asserted because the lines below index the vector; a wrong count ends the case
    // here instead of reading past its end.
    ASSERT_EQ(c.ports.size(), 1u);
    EXPECT_EQ(c.ports[0].base, 0x378);
    EXPECT_TRUE(c.ports[0].spp && c.ports[0].epp);
    EXPECT_EQ(c.ports[0].chip, sim::PortChip::ecp_epp) << "the usual Super I/O chip";
    EXPECT_EQ(c.card_port, 1u);
    EXPECT_EQ(c.flash, sim::Flash::mx16);
    EXPECT_EQ(c.mapper, sim::Mapper::flash);
    EXPECT_EQ(c.sram_size, 128u * 1024);
    std::vector<uint8_t> rom = read_bytes(scratch_ / "b/rom.bin");
    // 16 Mbit are 2 MB, and an erased flash cell reads as 1, so an empty cartridge is 0xFF
    // throughout.
    EXPECT_EQ(rom, std::vector<uint8_t>(2 * 1024 * 1024, 0xFF));

    Result shown = run({"show", "b"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    // The port lines are expected to the letter. A control value of 0x00 leaves nInit low but the
    // other three high, because a PC parallel port inverts those three between register and
    // connector.
    for (const char* part :
         {"flash = 'mx16'", "base = 0x378", "chip = 'ecp-epp'", "card_port = 1", "[faults]", "[state]",
          "[port lines]\nport1 control 0x00 (nWrite high, nDataStrobe high, "
          "nAddrStrobe high, nInit low)\n"})
        EXPECT_NE(shown.out.find(part), std::string::npos) << part << " in\n" << shown.out;
    // The state file must appear in the output as one unbroken piece, so show may not reformat it.
    EXPECT_NE(shown.out.find(read_text(scratch_ / "b/state")), std::string::npos) << "show prints the state";
}

// Gives many options in one command, with values that differ from each other and from the
// defaults, so that a value that ends up in the wrong field is noticed. The command counts ports
// from 1 while the config's vector counts from 0: port2 is ports[1].
TEST_F(Cli, NewOptionsReachTheConfig)
{
    Result r = run({"new",
                    "b",
                    "--flash",
                    "win4",
                    "--sram",
                    "32K",
                    "--ports",
                    "0x378,0x278",
                    "--card-port",
                    "2",
                    "--no-epp",
                    "--program-busy-reads",
                    "9",
                    "--erase-busy-reads",
                    "0x20",
                    "--mx-erase-fail",
                    "--bad-page",
                    "7",
                    "--card-dies-after",
                    "1000",
                    "--set",
                    "port1.spp=false",
                    "--port-chip",
                    "epp",
                    "--set",
                    "port2.timeout_clear=write0"});
    ASSERT_EQ(r.code, 0) << r.err;
    sim::Config c = config_of(scratch_ / "b");
    EXPECT_EQ(c.flash, sim::Flash::win4);
    // The chip decides the ROM size when no image is given: win4 holds 4 Mbit, which is 512K.
    EXPECT_EQ(c.rom_size, 512u * 1024);
    EXPECT_EQ(c.sram_size, 32u * 1024);
    ASSERT_EQ(c.ports.size(), 2u);
    EXPECT_EQ(c.ports[1].base, 0x278);
    // The card sits on port 2, so --no-epp must switch off EPP there and leave port 1 as it was.
    // On port 1 it is SPP that --set switches off, which keeps the two settings apart.
    EXPECT_FALSE(c.ports[1].epp) << "--no-epp is for the card's port";
    EXPECT_TRUE(c.ports[1].spp);
    EXPECT_TRUE(c.ports[0].epp);
    EXPECT_FALSE(c.ports[0].spp);
    EXPECT_EQ(c.ports[0].chip, sim::PortChip::epp) << "--port-chip is for every port";
    EXPECT_EQ(c.ports[1].chip, sim::PortChip::epp);
    EXPECT_EQ(c.ports[1].timeout_clear, sim::TimeoutClear::write_zero);
    EXPECT_EQ(c.card_port, 2u);
    EXPECT_EQ(c.program_busy_reads, 9u);
    // Given as 0x20, so numbers are taken in hexadecimal as well.
    EXPECT_EQ(c.erase_busy_reads, 32u);
    EXPECT_TRUE(c.faults.mx_erase_fail);
    EXPECT_FALSE(c.faults.mx_program_fail);
    EXPECT_EQ(c.faults.bad_page, 7);
    EXPECT_EQ(c.faults.card_dies_after, 1000);
    // The size must reach the memory file too, not just the config.
    EXPECT_EQ(read_bytes(scratch_ / "b/sram.bin").size(), 32u * 1024);
}

// The same image is used in two ways. With a flash chip it is the content written to the start of
// a larger memory; with --flash none it is the whole ROM, and its header helps to choose the
// mapper.
TEST_F(Cli, NewLoadsTheRomIntoFlashOrMakesItTheMaskRom)
{
    ASSERT_EQ(run({"mkrom", "cart.gb", "--size", "256K", "--type", "0x03", "--ram", "2"}).code, 0);
    std::vector<uint8_t> image = read_bytes(scratch_ / "cart.gb");
    ASSERT_EQ(image.size(), 256u * 1024);

    Result flash = run({"new", "f", "--rom", "cart.gb"});
    ASSERT_EQ(flash.code, 0) << flash.err;
    std::vector<uint8_t> rom = read_bytes(scratch_ / "f/rom.bin");
    ASSERT_EQ(rom.size(), 2u * 1024 * 1024);
    // The 256K image fills the first eighth of the 2 MB chip. The byte right after it still being
    // 0xFF shows that the rest stays erased and that the image is not repeated.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rom.begin()));
    EXPECT_EQ(rom[image.size()], 0xFF);

    Result mask = run({"new", "m", "--flash", "none", "--rom", "cart.gb", "--sram", "8K"});
    ASSERT_EQ(mask.code, 0) << mask.err;
    EXPECT_NE(mask.out.find("mbc1"), std::string::npos) << "the guess is told: " << mask.out;
    sim::Config c = config_of(scratch_ / "m");
    EXPECT_EQ(c.mapper, sim::Mapper::mbc1) << "type 0x03 is MBC1+RAM+BATTERY";
    // A mask ROM is as large as its image and is not padded to a chip's capacity.
    EXPECT_EQ(c.rom_size, image.size());
    EXPECT_EQ(read_bytes(scratch_ / "m/rom.bin"), image);

    // The header's type 0x03 would give mbc1 again, so ending up with camera shows that --mapper
    // goes before the header.
    Result chosen = run({"new", "c", "--flash", "none", "--rom", "cart.gb", "--mapper", "camera"});
    ASSERT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(config_of(scratch_ / "c").mapper, sim::Mapper::camera);
}

// Without --sram a mask ROM gets the SRAM its header names, as far as the
// mapper reaches it; --sram beyond the mapper is refused naming the limit.
TEST_F(Cli, MaskRomSramComesFromTheHeaderAndStaysWithinTheMapper)
{
    constexpr uint32_t k = 1024;
    struct Case {
        const char* name;
        uint32_t rom_size;
        uint8_t type;
        uint8_t ram_code;
        std::vector<std::string> options;
        // An empty value and 0 are different things: 0u is a cartridge accepted without SRAM.
        std::optional<uint32_t> sram;    // nullopt: refused
        std::vector<std::string> named;  // in the output, or in the refusal
    };
    // A header that names more SRAM than the mapper reaches is refused with the size to give; it
    // is not cut down silently. MBC1 depends on the ROM size: up to 512K it reaches 32K of SRAM,
    // from 1M on just 8K, because the two bits that would select a RAM bank then select the upper
    // ROM bank. MBC2 has its RAM inside the mapper, so 512 is the one size accepted and the
    // header's code is ignored. A size given with --sram or --set replaces the header's if the
    // mapper reaches it.
    const Case cases[] = {
        {"mbc5_no_ram", 64 * k, 0x19, 0, {}, 0u, {"SRAM 0 (from RAM size code 0x00)"}},
        {"mbc1_8k", 256 * k, 0x03, 2, {}, 8 * k, {"SRAM 8K (from RAM size code 0x02)"}},
        {"mbc1_32k", 512 * k, 0x03, 3, {}, 32 * k, {"SRAM 32K (from RAM size code 0x03)"}},
        {"mbc3_32k", 2048 * k, 0x13, 3, {}, 32 * k, {"SRAM 32K"}},
        {"mbc5_128k", 1024 * k, 0x1B, 4, {}, 128 * k, {"SRAM 128K (from RAM size code 0x04)"}},
        {"code_1_2k", 32 * k, 0x09, 1, {}, 2 * k, {"SRAM 2K (from RAM size code 0x01)"}},
        {"code_5_64k", 128 * k, 0x1B, 5, {}, 64 * k, {"SRAM 64K (from RAM size code 0x05)"}},
        {"camera_always_128k", 1024 * k, 0xFC, 0, {}, 128 * k, {"SRAM 128K (the Pocket Camera's)"}},
        {"mapper_given_camera", 256 * k, 0x03, 2, {"--mapper", "camera"}, 128 * k, {"Pocket Camera"}},
        {"mbc2_its_own_cells",
         256 * k,
         0x06,
         0,
         {},
         512u,
         {"mapper mbc2 (from cartridge type 0x06)", "SRAM 512 (the MBC2's own"}},
        {"mbc2_whatever_the_code",
         128 * k,
         0x05,
         3,
         {},
         512u,
         {"SRAM 512", "whatever RAM size code 0x03 says"}},
        {"mbc2_sram_given_as_its_own", 128 * k, 0x05, 0, {"--sram", "512"}, 512u, {"SRAM 512"}},
        {"mbc2_sram_given",
         256 * k,
         0x06,
         0,
         {"--sram", "8K"},
         std::nullopt,
         {"--sram 8K", "512 x 4 bits", "leave --sram out"}},
        {"mbc2_set_given",
         256 * k,
         0x06,
         0,
         {"--set", "sram_size=8K"},
         std::nullopt,
         {"sram_size = 8192", "mbc2", "use sram_size = 512"}},
        {"mbc2_rom_beyond", 512 * k, 0x06, 0, {}, std::nullopt, {"rom_size = 524288", "mbc2", "262144"}},
        {"sram_given_wins", 256 * k, 0x03, 2, {"--sram", "32K"}, 32 * k, {"SRAM 32K"}},
        {"set_given_wins", 256 * k, 0x03, 3, {"--set", "sram_size=8K"}, 8 * k, {"SRAM 8K"}},
        {"unknown_code", 64 * k, 0x19, 6, {}, std::nullopt, {"0x06", "--sram"}},
        {"header_beyond_big_mbc1", 2048 * k, 0x03, 3, {}, std::nullopt, {"32K", "mbc1", "--sram 8K or less"}},
        {"header_beyond_no_mapper", 32 * k, 0x09, 3, {}, std::nullopt, {"none", "--sram 8K or less"}},
        {"header_64k_mbc30", 64 * k, 0x13, 5, {}, 64 * k, {"SRAM 64K (from RAM size code 0x05)"}},
        {"header_128k_beyond_mbc3", 64 * k, 0x13, 4, {}, std::nullopt, {"mbc3", "--sram 64K or less"}},
        {"sram_beyond_big_mbc1",
         2048 * k,
         0x03,
         2,
         {"--sram", "128K"},
         std::nullopt,
         {"sram_size = 131072", "1 MB or more", "--sram 8K or less"}},
        {"sram_32k_on_1m_mbc1", 1024 * k, 0x03, 2, {"--sram", "32K"}, std::nullopt, {"--sram 8K or less"}},
        {"sram_beyond_small_mbc1",
         512 * k,
         0x03,
         3,
         {"--sram", "128K"},
         std::nullopt,
         {"--sram 32K or less"}},
        {"sram_beyond_mbc3",
         64 * k,
         0x13,
         3,
         {"--sram", "128K"},
         std::nullopt,
         {"MBC3", "--sram 64K or less"}},
        {"sram_beyond_no_mapper", 32 * k, 0x00, 0, {"--sram", "32K"}, std::nullopt, {"--sram 8K or less"}},
        {"set_beyond_mbc3",
         64 * k,
         0x13,
         0,
         {"--set", "sram_size=128K"},
         std::nullopt,
         {"--sram 64K or less"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One number names both the ROM and the bench of a case. Each needs a new directory, since
        // new refuses one that is not empty.
        std::string rom = "cart" + std::to_string(++n) + ".gb";
        write_rom(rom, {c.rom_size, c.type, c.ram_code, "SRAM"});
        std::string dir = "b" + std::to_string(n);
        std::vector<std::string> args = {"new", dir, "--flash", "none", "--rom", rom};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Taken after write_rom, so that the case's own ROM does not count as something the
        // refused run made.
        auto before = snapshot(scratch_.path());
        Result r = run(args);
        if (!c.sram) {
            // Picks the overload that takes a list, which looks for each part in the same single
            // line of the error.
            expect_refusal(r, c.named);
            EXPECT_EQ(snapshot(scratch_.path()), before) << "nothing made";
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        for (const std::string& part : c.named)
            EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
        EXPECT_EQ(config_of(scratch_ / dir).sram_size, *c.sram);
        // Config and memory file must agree, also for size 0, where sram.bin has to be empty.
        EXPECT_EQ(read_bytes(scratch_ / (dir + "/sram.bin")).size(), *c.sram);
    }

    // No image is given here, so there is no header to take a size from.
    Result flash = run({"new", "f", "--flash", "win4"});
    ASSERT_EQ(flash.code, 0) << flash.err;
    EXPECT_EQ(config_of(scratch_ / "f").sram_size, 128 * k) << "a flash cartridge keeps 128K";
}

// A mapper set later has to pass the same check as one chosen by new, against the SRAM the bench
// already has. Type 0x1B with RAM code 4 gives 128K, more than mbc3 (64K) or mbc1 with this small
// ROM (32K) reaches. mbc2 wants exactly 512, and camera has 128K of its own and fits.
TEST_F(Cli, SetRefusesAMapperThatDoesNotReachTheSram)
{
    write_rom("cart.gb", {64 * 1024, 0x1B, 4, "SRAM"});
    ASSERT_EQ(run({"new", "b", "--flash", "none", "--rom", "cart.gb"}).code, 0);
    ASSERT_EQ(config_of(scratch_ / "b").sram_size, 128u * 1024);
    auto before = snapshot(scratch_ / "b");
    expect_refusal(run({"set", "b", "mapper", "mbc3"}), "--sram 64K or less");
    expect_refusal(run({"set", "b", "mapper", "mbc1"}), "--sram 32K or less");
    EXPECT_EQ(snapshot(scratch_ / "b"), before);
    expect_refusal(run({"set", "b", "mapper", "mbc2"}), "use sram_size = 512");
    Result camera = run({"set", "b", "mapper", "camera"});
    ASSERT_EQ(camera.code, 0) << camera.err;
    EXPECT_EQ(config_of(scratch_ / "b").mapper, sim::Mapper::camera);
}

// Each row is a combination that new cannot build, with the word its error must contain. The rows
// are run in the same scratch directory, so a bench left behind by one would show up in its
// snapshot.
TEST_F(Cli, NewRefusesWrongSettingsAndMakesNothing)
{
    // mkrom accepts 48K as an odd size, but it is no size for a mask ROM: new reports it as 48 *
    // 1024 = 49152.
    ASSERT_EQ(run({"mkrom", "odd.gb", "--size", "48K"}).code, 0);
    ASSERT_EQ(run({"mkrom", "big.gb", "--size", "1M"}).code, 0);
    // No mapper can be taken from type 0x20, so the refusal asks for --mapper instead of guessing
    // one.
    write_rom("typed.gb", {32 * 1024, 0x20, 0, "MBC6"});
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    // Several rows fail through a conflict and not through a bad value: mbc1 is a proper mapper
    // but not on a flash cartridge, 1M is a proper ROM but too large for win4's 512K, and card
    // port 2 needs a second port. ECP-EPP shows that chip names are matched by case.
    const Case cases[] = {
        {{"--flash", "none"}, "--rom"},
        {{"--flash", "win4", "--mapper", "mbc1"}, "mapper"},
        {{"--flash", "none", "--rom", "odd.gb"}, "rom_size = 49152"},
        {{"--flash", "none", "--rom", "typed.gb"}, "--mapper"},
        {{"--flash", "win4", "--rom", "big.gb"}, "more than"},
        {{"--rom", "absent.gb"}, "absent.gb"},
        {{"--sram", "12K"}, "sram"},
        {{"--sram", "lots"}, "--sram"},
        {{"--ports", "0x378,zz"}, "zz"},
        {{"--ports", "0x378,0x278,0x3BC"}, "two ports at most"},
        {{"--card-port", "2"}, "card_port = 2"},
        {{"--ports", "", "--no-epp"}, "no card"},
        {{"--set", "port1.chip=ECP-EPP"}, "spp, epp, ecp-epp, ps2 or ecp"},
        {{"--set", "port1.ecp_base=0x376"}, "port1.ecp_base"},
        {{"--bad-page", "lots"}, "faults.bad_page"},
        {{"--set", "faults.nothing=1"}, "unknown key"},
    };
    for (const Case& c : cases) {
        // The directory is b in each row; that works because a refused run does not create it.
        std::vector<std::string> args = {"new", "b"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        auto before = snapshot(scratch_.path());
        expect_refusal(run(args), c.named);
        EXPECT_EQ(snapshot(scratch_.path()), before);
    }

    test::write_text(scratch_ / "notes.txt", "mine");
    ASSERT_EQ(::mkdir((scratch_ / "full").c_str(), 0755), 0);
    test::write_text(scratch_ / "full/notes.txt", "mine");
    auto before = snapshot(scratch_.path());
    // The user's files stay in both situations: a directory with something in it is not taken
    // over, and a plain file with the wanted name is not replaced.
    expect_refusal(run({"new", "full"}), "not empty");
    expect_refusal(run({"new", "notes.txt"}), "not a directory");
    EXPECT_EQ(snapshot(scratch_.path()), before);
}

// Checks that accepted changes reach the config, then that refused ones leave the bench as it was.
// Refusals cover a value out of range, a key that set may not change, a malformed value, a missing
// bench and a bench in use.
TEST_F(Cli, SetChangesTheConfigAndRefusesWhatDoesNotFit)
{
    ASSERT_EQ(run({"new", "b"}).code, 0);
    Result ok = run({"set", "b", "faults.mx_erase_fail", "true"});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_TRUE(config_of(scratch_ / "b").faults.mx_erase_fail);
    // The order matters: card_port 2 is refused while the bench has one port, so the second port
    // has to be set up first.
    ASSERT_EQ(run({"set", "b", "port2.base", "0x278"}).code, 0);
    ASSERT_EQ(run({"set", "b", "card_port", "2"}).code, 0);
    EXPECT_EQ(config_of(scratch_ / "b").card_port, 2u);

    auto before = snapshot(scratch_ / "b");
    expect_refusal(run({"set", "b", "card_port", "3"}), "card_port");
    // The chip fixes the size of rom.bin, so another chip means another bench, and the error
    // points to new.
    expect_refusal(run({"set", "b", "flash", "win4"}), "kfl14-sim new");
    expect_refusal(run({"set", "b", "faults.mx_erase_fail", "maybe"}), "true or false");
    expect_refusal(run({"set", "nothing", "card_port", "1"}), "does not exist");
    EXPECT_EQ(snapshot(scratch_ / "b"), before);

    std::string error;
    // The bench is opened in the test's own process and held until the end of the case. Letting go
    // of in_use before the next run would free the bench, and set would no longer be refused.
    auto in_use = sim::Bench::open(scratch_ / "b", error);
    ASSERT_TRUE(in_use) << error;
    expect_refusal(run({"set", "b", "card_port", "1"}), "in use");
    // Reading the config still works while the bench is held; just the change is refused.
    EXPECT_EQ(config_of(scratch_ / "b").card_port, 2u);
}

// A fault left set makes the next run fail in a way that looks like the
// hardware's: show names it, and reset --faults takes every one away.
TEST_F(Cli, ShowNamesTheFaultsSetAndResetFaultsClearsThem)
{
    ASSERT_EQ(run({"new", "b"}).code, 0);
    // Returns what stands after the label on the faults line. The text searched for is 11
    // characters long: the line break, two spaces, "faults" and two spaces. With the match at 100
    // and the next line break at 115, the value starts at 111 and is 115 - 100 - 11 = 4 characters
    // long, as "none" is. Without such a line it returns a text that no comparison here expects.
    auto faults_line = [&] {
        Result shown = run({"show", "b"});
        EXPECT_EQ(shown.code, 0) << shown.err;
        size_t at = shown.out.find("\n  faults  ");
        return at == std::string::npos ? std::string("(no faults line)")
                                       : shown.out.substr(at + 11, shown.out.find('\n', at + 1) - at - 11);
    };
    EXPECT_EQ(faults_line(), "none");
    // In the form KEY=VALUE, one set takes several settings at once; the earlier cases give a key
    // and its value as two arguments.
    ASSERT_EQ(run({"set", "b", "faults.mx_erase_fail=true", "faults.card_dies_after=500"}).code, 0);
    EXPECT_EQ(
        faults_line(),
        "faults.mx_erase_fail=true, faults.card_dies_after=500 (clear them: kfl14-sim reset b --faults)");

    Result plain = run({"reset", "b"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(config_of(scratch_ / "b").faults.mx_erase_fail) << "a plain reset keeps the faults";

    // Adds three more faults to the two already set, so that the reset below has to clear five
    // fields and not just the ones that show printed.
    ASSERT_EQ(
        run({"set", "b", "faults.bad_page=7", "faults.bad_page_attempts=-1", "faults.flaky_rom_byte=0"}).code,
        0);
    Result cleared = run({"reset", "b", "--faults"});
    ASSERT_EQ(cleared.code, 0) << cleared.err;
    EXPECT_NE(cleared.out.find("with no fault set"), std::string::npos) << cleared.out;
    const sim::Config c = config_of(scratch_ / "b");
    // Default settings serve as the measure of "not set", so the numbers that mean it need not be
    // repeated here.
    const sim::Faults none;
    EXPECT_FALSE(c.faults.mx_erase_fail);
    EXPECT_EQ(c.faults.card_dies_after, none.card_dies_after);
    EXPECT_EQ(c.faults.bad_page, none.bad_page);
    EXPECT_EQ(c.faults.bad_page_attempts, none.bad_page_attempts);
    EXPECT_EQ(c.faults.flaky_rom_byte, none.flaky_rom_byte);
    // The state file goes with the faults; a reset that rewrote the config alone would leave it in
    // place.
    EXPECT_FALSE(test::file_exists(scratch_ / "b/state")) << "the card is switched off and on as well";
    EXPECT_EQ(faults_line(), "none");
}

// Tells two situations apart: a directory that exists but holds no bench is called that, while for
// a missing one the error gives the command that would make it.
TEST_F(Cli, ShowRefusesWhatIsNotABench)
{
    ASSERT_EQ(::mkdir((scratch_ / "empty").c_str(), 0755), 0);
    expect_refusal(run({"show", "empty"}), "not a bench");
    expect_refusal(run({"show", "absent"}), "kfl14-sim new absent");
}

// A Camera's image holds its 18 frames in banks 0x34-0x35 and is the test
// ROM everywhere else; a smaller one has no room for them.
TEST_F(Cli, MkromGivesACameraItsFrames)
{
    Result r = run({"mkrom", "c.gb", "--size", "1M", "--type", "camera"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(", the Camera's 18 test frames in banks 0x34-0x35\n")) << r.out;
    const std::vector<uint8_t> camera = read_bytes(scratch_ / "c.gb");
    // The same size and type without frames, built in the test's own process, as the measure of
    // what mkrom added.
    const std::vector<uint8_t> plain = sim::make_test_rom({1024 * 1024, 0xFC, 0, "KFL14 TEST"});
    ASSERT_EQ(camera.size(), plain.size());
    size_t changed = 0;
    // Banks are 0x4000 bytes, so bank 0x34 starts at 0xD0000 and bank 0x35 ends before 0xD8000.
    // Bytes 0x14E and 0x14F are passed over because they hold the checksum of the whole ROM, which
    // changes along with the frames.
    for (size_t n = 0; n < camera.size(); ++n)
        if (camera[n] != plain[n] && n != 0x14E && n != 0x14F) {
            EXPECT_TRUE(n >= 0xD0000 && n < 0xD8000) << "byte " << n << " differs outside the frames' banks";
            // Stops at the first stray byte, since a misplaced write could otherwise print a
            // failure for each of up to a million bytes.
            if (n < 0xD0000 || n >= 0xD8000) break;
            ++changed;
        }
    // 18 * 0x88 is 2448 bytes, on average more than 136 changed bytes a frame. It is a lower
    // bound, because a frame's byte may happen to equal the one it replaces.
    EXPECT_GT(changed, 18 * 0x88u) << "the frames were not written";

    // 512K ends at 0x80000, before the frames' banks begin. That is no error: the image is written
    // as the plain test ROM, and the output says what is left out.
    r = run({"mkrom", "small.gb", "--size", "512K", "--type", "camera"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", no room for the Camera's frames"), std::string::npos) << r.out;
    EXPECT_EQ(read_bytes(scratch_ / "small.gb"), sim::make_test_rom({512 * 1024, 0xFC, 0, "KFL14 TEST"}));
    // The same size as the first image but another type: neither the output nor the image may have
    // anything of the frames.
    r = run({"mkrom", "mbc5.gb", "--size", "1M", "--type", "mbc5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("frames"), std::string::npos) << r.out;
    EXPECT_EQ(read_bytes(scratch_ / "mbc5.gb"), sim::make_test_rom({1024 * 1024, 0x19, 0, "KFL14 TEST"}));
}

// Compares whole images with make_test_rom, first with each option given and then with the
// defaults. The default type depends on the size: 32768 bytes fit without a mapper and get 0x00,
// while 40000 do not and get 0x19.
TEST_F(Cli, MkromWritesTheImageAskedFor)
{
    Result r = run({"mkrom", "t.gb", "--size", "64K", "--type", "0x1B", "--ram", "3", "--title", "HELLO"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_bytes(scratch_ / "t.gb"), sim::make_test_rom({64 * 1024, 0x1B, 3, "HELLO"}));

    ASSERT_EQ(run({"mkrom", "d.gb", "--size", "32768"}).code, 0);
    EXPECT_EQ(read_bytes(scratch_ / "d.gb"), sim::make_test_rom({32 * 1024, 0x00, 0, "KFL14 TEST"}))
        << "defaults: ROM only up to 32 KB, title KFL14 TEST";
    ASSERT_EQ(run({"mkrom", "e.gb", "--size", "40000"}).code, 0);
    std::vector<uint8_t> odd = read_bytes(scratch_ / "e.gb");
    ASSERT_EQ(odd.size(), 40000u);
    EXPECT_EQ(odd[0x147], 0x19) << "MBC5 above 32 KB";
    EXPECT_EQ(odd[0x148], 1) << "the smallest size code that holds it";

    expect_refusal(run({"mkrom", "x.gb", "--size", "100"}), "--size");
    expect_refusal(run({"mkrom", "x.gb", "--size", "64K", "--type", "0x100"}), "--type");
    // The title has 17 characters, one more than the 16 allowed. It is refused and not shortened.
    expect_refusal(run({"mkrom", "x.gb", "--size", "64K", "--title", "SEVENTEEN CHARS!!"}), "16");
    expect_refusal(run({"mkrom", "no/such/x.gb", "--size", "64K"}), "no/such/x.gb");
    // One look is enough for the three refusals above that name x.gb in the scratch directory.
    EXPECT_NE(::access((scratch_ / "x.gb").c_str(), F_OK), 0);
}

// The choices of `new` are the rows of the chip and mapper tables: each is
// taken, each cartridge type of a row picks that row's mapper, and the
// help lists them all.
TEST_F(Cli, NewTakesEveryRowOfTheTables)
{
    // The counter runs on through both loops, so no directory is used twice.
    int n = 0;
    write_rom("plain.gb", {32 * 1024, 0x00, 0, "PLAIN"});
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        // Rows that are not present() get no bench here, but the help further down must still list
        // them.
        if (!kind.present()) continue;
        SCOPED_TRACE(kind.name);
        std::string dir = "f" + std::to_string(++n);
        Result r = run({"new", dir, "--flash", kind.name});
        ASSERT_EQ(r.code, 0) << r.err;
        sim::Config c = config_of(scratch_ / dir);
        EXPECT_EQ(c.flash, kind.id);
        EXPECT_EQ(c.rom_size, kind.capacity);
        EXPECT_EQ(read_bytes(scratch_ / (dir + "/rom.bin")).size(), kind.capacity);
    }
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        // A mapper that belongs to flash cartridges does not go with --flash none, which the
        // benches of this loop are made with.
        if (kind.on_flash) continue;
        SCOPED_TRACE(kind.name);
        for (uint8_t type : kind.cart_types) {
            std::string rom = "t" + std::to_string(type) + ".gb";
            // 32K of ROM and no RAM keep within the reach of the mappers tried here, so the
            // cartridge type alone decides the outcome.
            write_rom(rom, {32 * 1024, type, 0, "TYPE"});
            std::string dir = "m" + std::to_string(++n);
            Result r = run({"new", dir, "--flash", "none", "--rom", rom});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(config_of(scratch_ / dir).mapper, kind.id) << "type " << int(type);
        }
        std::string dir = "m" + std::to_string(++n);
        // The header of plain.gb has type 0x00, so any mapper other than none must have come from
        // --mapper.
        Result chosen = run({"new", dir, "--flash", "none", "--rom", "plain.gb", "--mapper", kind.name});
        ASSERT_EQ(chosen.code, 0) << chosen.err;
        EXPECT_EQ(config_of(scratch_ / dir).mapper, kind.id);
    }

    Result help = run({"new", "--help"});
    ASSERT_EQ(help.code, 0);
    // The spaces around the name make it match as an entry of the list and not as a part of a
    // longer word.
    for (const sim::FlashKind& kind : sim::flash_kinds())
        EXPECT_NE(help.out.find("  " + std::string(kind.name) + " "), std::string::npos) << kind.name;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        EXPECT_NE(help.out.find("  " + std::string(kind.name) + " "), std::string::npos) << kind.name;
        EXPECT_NE(help.out.find(kind.description), std::string::npos) << kind.name;
    }
}

// Usage errors end with status 2 and the parser's message; help and the
// version with 0. The program names itself, not the path it was run by.
TEST_F(Cli, UsageErrorsComeFromTheParser)
{
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    // The unknown subcommand followed by --help shows which of the two counts: it is still an
    // error, so a typing mistake does not end with status 0.
    const Case cases[] = {
        {{}, "subcommand"},
        {{"new"}, "DIR is required"},
        {{"mkrom", "x.gb"}, "--size is required"},
        {{"set", "b"}, "KEY is required"},
        {{"new", "b", "--flash", "x"}, "--flash"},
        {{"new", "b", "--frob"}, "--frob"},
        {{"new", "b", "--port-holder", "lp-busy"}, "lp-busy:SECONDS"},
        {{"new", "b", "--port-holder", "lp-busy:4000"}, "lp-busy:SECONDS"},
        {{"new", "b", "--port-holder", "lp-idle:3"}, "lp-busy:SECONDS"},
        {{"new", "b", "--kernel-epp-ops", "ecp"}, "--kernel-epp-ops"},
        {{"new", "b", "--ppdev-claim-sleeper", "-1"}, "--ppdev-claim-sleeper"},
        {{"show", "b", "c"}, "c"},
        {{"frobnicate"}, "frobnicate is not a subcommand: give new, show, set, swap, reset, dat or mkrom"},
        {{"frobnicate", "--help"}, "frobnicate is not a subcommand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result r = run(c.args);
        // Status 2 sets wrong usage apart from the 1 that expect_refusal checks for, so that
        // helper does not fit here.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // Nothing goes to standard output, so a script that reads it never takes an error for a
        // result.
        EXPECT_EQ(r.out, "");
    }
    // Several rows name b as the bench to make; the parser has to stop them before the directory
    // is created.
    EXPECT_NE(::access((scratch_ / "b").c_str(), F_OK), 0);

    Result help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("kfl14-sim: ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Usage: kfl14-sim [OPTIONS] SUBCOMMAND"), std::string::npos) << help.out;
    // program_ is the absolute path that the runs were started by, so a usage line built from
    // argv[0] would be found here.
    EXPECT_EQ(help.out.find(program_), std::string::npos) << "no path in the usage line";
    for (const char* sub : {"new", "show", "set", "swap", "reset", "mkrom"})
        EXPECT_NE(help.out.find("\n  " + std::string(sub) + " "), std::string::npos) << sub;
    Result version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    // The version is written out, so raising it in the program means changing this line as well.
    EXPECT_EQ(version.out, "kfl14-sim 1.4.0\n");
}

}  // namespace
