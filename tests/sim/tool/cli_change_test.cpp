// kfl14-sim on an existing bench and its inputs: show's summary, set with
// KEY=VALUE pairs, swap and reset, the port list, and the image files that
// new and swap refuse.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/bench/bench.h"
#include "tests/sim/tool/cli_fixture.h"
#include "tests/support/files.h"
#include "tests/support/program_texts.h"

namespace {

using test::read_bytes;
using test::read_text;
using test::Result;
using test::snapshot;
using tooltest::Cli;

// Sizes below are written in KiB: 2048 * k is the 2 MiB of the mx16, 128 * k its SRAM as `new`
// makes it by default.
constexpr uint32_t k = 1024;

// The summary says what the bench holds; the raw settings and state follow.
TEST_F(Cli, ShowBeginsWithWhatTheBenchHolds)
{
    // 1024 KiB are 64 banks of 16 KiB, so half of the chip's 128 banks must show as programmed and
    // the other half as erased.
    write_rom("demo.gb", {1024 * k, 0x1B, 3, "DEMO"});
    // Only the second port names an ECP base. The first gets 0x378 + 0x400, and the ECR lies 2
    // above the ECP base: 0x77A and 0x67A in the summary. --no-epp shows on port 2, which has the
    // card, while port 1 keeps EPP.
    ASSERT_EQ(
        run({"new", "b", "--rom", "demo.gb", "--ports", "378,278:678", "--card-port", "2", "--no-epp"}).code,
        0);
    Result shown = run({"show", "b"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    // Cut before the first raw setting, so that the parts are found in the summary itself and not
    // in the settings printed after it.
    const std::string summary = shown.out.substr(0, shown.out.find("\ncard_port = "));
    for (const char* part :
         {"bench b\n", "  chip    MX29F1610 (mx16), Macronix 16-Mbit, 2 MB, codes c2 f1\n",
          "  mapper  flash: ",
          "  ports   port1 0x378 ecp-epp chip (ECR at 0x77A): EPP and SPP; port2 0x278 ecp-epp chip "
          "(ECR at 0x67A): SPP only, with the card on it\n",
          "  ROM     title \"DEMO\", 1M by its header (ROM size code 0x05), cartridge type 0x1B (mbc5)\n",
          "  banks   64 of 128 programmed, 64 erased (all 0xFF)\n", "  SRAM    128K\n",
          "  card    as the last run (or `kfl14-sim new`) left it\n"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;
    // The state file must appear word for word under its heading.
    EXPECT_NE(shown.out.find("\n[state]\n" + read_text(scratch_ / "b/state")), std::string::npos)
        << "the raw state below the summary";

    // On a mask ROM the image decides: 256 KiB give 16 banks, type 0x03 the MBC1, and RAM size
    // code 2 the 8K of SRAM, where the flash bench above has 128K.
    write_rom("mask.gb", {256 * k, 0x03, 2, "MASK"});
    ASSERT_EQ(
        run({"new", "m", "--flash", "none", "--rom", "mask.gb", "--ports", "0x3BC", "--port-chip", "epp"})
            .code,
        0);
    Result mask = run({"show", "m"});
    ASSERT_EQ(mask.code, 0) << mask.err;
    for (const char* part :
         {"  chip    none: a mask ROM cartridge\n", "  mapper  mbc1: MBC1\n",
          "  ports   port1 0x3BC epp chip: EPP and SPP (no EPP registers at 0x3BC), with the card on it\n",
          "  banks   16 of mask ROM\n", "  SRAM    8K\n"})
        EXPECT_NE(mask.out.find(part), std::string::npos) << part << " in\n" << mask.out;

    // The header's RAM size code is 0 here, yet the bench has RAM: it comes with the mapper, and
    // the summary counts it in cells, not in KiB.
    test::write_bytes(scratch_ / "mbc2.gb", sim::make_test_rom({128 * k, 0x06, 0, "MBC2"}));
    ASSERT_EQ(run({"new", "m2", "--flash", "none", "--rom", "mbc2.gb"}).code, 0);
    Result mbc2 = run({"show", "m2"});
    ASSERT_EQ(mbc2.code, 0) << mbc2.err;
    for (const char* part :
         {"  mapper  mbc2: MBC2, with its own 512 x 4 bits of RAM\n", "cartridge type 0x06 (mbc2)\n",
          "  SRAM    512 cells of 4 bits, the mapper's own\n"})
        EXPECT_NE(mbc2.out.find(part), std::string::npos) << part << " in\n" << mbc2.out;

    // The bare case: no ROM, no ports and no SRAM. The win4's 512 KiB are 32 banks, all of them
    // erased.
    ASSERT_EQ(run({"new", "e", "--flash", "win4", "--ports", "", "--sram", "0"}).code, 0);
    Result empty = run({"show", "e"});
    for (const char* part : {"  ports   none: the printer-port table is empty\n",
                             "  ROM     no Game Boy header (no logo at 0x104)\n",
                             "  banks   0 of 32 programmed, 32 erased", "  SRAM    none\n"})
        EXPECT_NE(empty.out.find(part), std::string::npos) << part << " in\n" << empty.out;
}

// KEY=VALUE pairs change together and are checked as a whole: an order in
// which one change alone would not fit works, and a bad pair changes nothing.
TEST_F(Cli, SetTakesKeyValuePairs)
{
    ASSERT_EQ(run({"new", "b"}).code, 0);
    // Taken alone, card_port=2 would be refused, because a new bench has no second port; it passes
    // only because port2.base in the same command is checked with it.
    Result r = run({"set", "b", "card_port=2", "port2.base=0x278", "faults.mx_erase_fail=true"});
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with position 0 matches only at the start: the output must begin with the new values,
    // in the order they were given.
    EXPECT_EQ(r.out.rfind("card_port = 2\nport2.base = 0x278\nfaults.mx_erase_fail = true\n", 0), 0u)
        << r.out;
    sim::Config c = config_of(scratch_ / "b");
    EXPECT_EQ(c.card_port, 2u);
    ASSERT_EQ(c.ports.size(), 2u);
    EXPECT_EQ(c.ports[1].base, 0x278);
    EXPECT_TRUE(c.faults.mx_erase_fail);

    // Every refusal below must leave the bench as it is here, the settings that the valid pairs
    // name included.
    auto before = snapshot(scratch_ / "b");
    // The first pair is valid and the second is not: had the first been stored, mx_erase_fail
    // would be false and the snapshot would differ.
    expect_refusal(run({"set", "b", "faults.mx_erase_fail=false", "card_port=3"}), "card_port = 3");
    // Once an argument is a KEY=VALUE pair, all of them must be. Without any pair the arguments
    // are one key and its value, so the next two lines are refused for a value too many and for
    // none.
    expect_refusal(run({"set", "b", "faults.busy_forever=true", "card_port"}),
                   "\"card_port\" is not KEY=VALUE");
    expect_refusal(run({"set", "b", "card_port", "1", "2"}), "one value after the key");
    expect_refusal(run({"set", "b", "card_port"}), "one value after the key");
    expect_refusal(run({"set", "b", "=1"}), "not KEY=VALUE");
    // The SRAM belongs to the cartridge, so the refusal must point to the command that changes
    // cartridges.
    expect_refusal(run({"set", "b", "sram_size=32K"}), "kfl14-sim swap");
    EXPECT_TRUE(snapshot(scratch_ / "b") == before) << "nothing changed";

    // The form with the key and the value as two arguments still works.
    Result old_form = run({"set", "b", "card_port", "1"});
    ASSERT_EQ(old_form.code, 0) << old_form.err;
    EXPECT_EQ(config_of(scratch_ / "b").card_port, 1u);
}

// Another cartridge: the ROM and the SRAM are the new cartridge's, the
// card starts as just powered on, and the bench's own settings stay.
TEST_F(Cli, SwapPutsAnotherCartridgeIn)
{
    write_rom("one.gb", {64 * k, 0x1B, 3, "ONE"});
    write_rom("two.gb", {128 * k, 0x1B, 3, "TWO", 2});
    ASSERT_EQ(run({"new", "b", "--rom", "one.gb", "--ports", "0x378,0x278", "--bad-page", "7"}).code, 0);
    // A pattern unlike a fresh SRAM's zeros, so that the check below shows the swap really
    // replaced the contents.
    test::write_bytes(scratch_ / "b/sram.bin", std::vector<uint8_t>(128 * k, 0x5A));

    Result r = run({"swap", "b", "--rom", "two.gb"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("flash mx16, 131072 bytes of two.gb loaded"), std::string::npos) << r.out;
    std::vector<uint8_t> rom = read_bytes(scratch_ / "b/rom.bin");
    std::vector<uint8_t> two = read_bytes(scratch_ / "two.gb");
    // rom.bin holds the whole chip whatever the image's size: the first 131072 bytes are two.gb,
    // the rest of the 2 MiB must read as erased, with nothing left of one.gb.
    ASSERT_EQ(rom.size(), 2048u * k);
    EXPECT_TRUE(std::equal(two.begin(), two.end(), rom.begin()));
    EXPECT_TRUE(std::all_of(rom.begin() + static_cast<long>(two.size()), rom.end(),
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(read_bytes(scratch_ / "b/sram.bin"), std::vector<uint8_t>(128 * k, 0x00));
    // Without a state file the card is as just powered on.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "b/state"));
    sim::Config c = config_of(scratch_ / "b");
    // The ports and the bad page belong to the bench and not to the cartridge, so they must
    // outlive the swap.
    EXPECT_EQ(c.ports.size(), 2u);
    EXPECT_EQ(c.faults.bad_page, 7);
    std::string error;
    // A bench after a swap must still open. The opened bench is a temporary that ends with this
    // statement, so the swaps below do not find it in use.
    EXPECT_TRUE(sim::Bench::open(scratch_ / "b", error)) << error;

    // Another cartridge of the same chip keeps its SRAM size.
    ASSERT_EQ(run({"new", "w", "--flash", "win4", "--sram", "32K"}).code, 0);
    ASSERT_EQ(run({"swap", "w", "--rom", "one.gb"}).code, 0);
    EXPECT_EQ(config_of(scratch_ / "w").sram_size, 32u * k);
    EXPECT_EQ(read_bytes(scratch_ / "w/sram.bin").size(), 32u * k);
    // An explicit --sram wins over the size the bench had.
    ASSERT_EQ(run({"swap", "w", "--rom", "one.gb", "--sram", "8K"}).code, 0);
    EXPECT_EQ(config_of(scratch_ / "w").sram_size, 8u * k);

    // To a mask ROM: its size, mapper and SRAM come from the image as with new.
    write_rom("mask.gb", {256 * k, 0x03, 2, "MASK"});
    // The bad page 7 from the bench's creation is still set, and a cartridge without a flash chip
    // cannot have one. The swap is refused and names the setting; -1 clears it, after which the
    // same swap passes.
    expect_refusal(run({"swap", "b", "--flash", "none", "--rom", "mask.gb"}), "faults.bad_page");
    ASSERT_EQ(run({"set", "b", "faults.bad_page", "-1"}).code, 0);
    Result mask = run({"swap", "b", "--flash", "none", "--rom", "mask.gb"});
    ASSERT_EQ(mask.code, 0) << mask.err;
    c = config_of(scratch_ / "b");
    EXPECT_EQ(c.flash, sim::Flash::none);
    EXPECT_EQ(c.mapper, sim::Mapper::mbc1);
    EXPECT_EQ(c.rom_size, 256u * k);
    // The size follows the image's RAM size code 2; the 128 KiB of the flash cartridge are not
    // kept.
    EXPECT_EQ(c.sram_size, 8u * k);
    // A mask ROM is the image itself, with no erased space after it.
    EXPECT_EQ(read_bytes(scratch_ / "b/rom.bin"), read_bytes(scratch_ / "mask.gb"));
    EXPECT_EQ(read_bytes(scratch_ / "b/sram.bin").size(), 8u * k);

    {
        // The bench is held open until the end of this block; after it the commands can use the
        // bench again.
        auto in_use = sim::Bench::open(scratch_ / "b", error);
        ASSERT_TRUE(in_use) << error;
        expect_refusal(run({"swap", "b", "--rom", "one.gb", "--flash", "mx16"}), "in use");
    }
    EXPECT_EQ(config_of(scratch_ / "b").flash, sim::Flash::none);
    auto before = snapshot(scratch_ / "b");
    // No image given, an image that is not there, and a bench that is not there: none of them may
    // touch b.
    expect_refusal(run({"swap", "b", "--flash", "none"}), "--rom");
    expect_refusal(run({"swap", "b", "--rom", "absent.gb"}), "absent.gb");
    expect_refusal(run({"swap", "absent", "--rom", "mask.gb"}), "does not exist");
    EXPECT_TRUE(snapshot(scratch_ / "b") == before) << "nothing changed";
}

// A swap stopped between its file replacements (TERM after rom.bin was put
// in place) left a bench that kfl14 refused while reset and show took it.
// Now the swap marks the bench before its first replacement: meanwhile
// every use is refused with the remedy, and the next reset or swap ends the
// stopped swap first.
TEST_F(Cli, AHalfSwappedBenchIsRefusedUntilAResetOrSwapEndsTheSwap)
{
    namespace fs = std::filesystem;
    test::write_bytes(scratch_ / "one.gb", sim::make_test_rom({64 * k, 0x1B, 3, "ONE"}));
    test::write_bytes(scratch_ / "two.gb", sim::make_test_rom({128 * k, 0x1B, 3, "TWO", 2}));
    // This bench goes through the same swap without a stop. Its files are the measure for the
    // stopped ones, and --sram 8K makes its config and SRAM differ from the old ones, so a file
    // that was not replaced would be noticed.
    ASSERT_EQ(run({"new", "whole", "--rom", "one.gb"}).code, 0);
    ASSERT_EQ(run({"swap", "whole", "--rom", "two.gb", "--sram", "8K"}).code, 0);
    const auto swapped = snapshot(scratch_ / "whole");

    for (const char* ender : {"reset", "swap"}) {
        SCOPED_TRACE(ender);
        const std::string b = std::string("half-") + ender;
        ASSERT_EQ(run({"new", b, "--rom", "one.gb"}).code, 0);
        // The old state must be there to begin with: the finished swap has none, so ending the
        // swap has to remove it.
        ASSERT_TRUE(fs::exists(scratch_ / (b + "/state")));
        // The state a stop leaves after the first rename.
        fs::copy_file(scratch_ / "whole/rom.bin", scratch_ / (b + "/rom.bin"),
                      fs::copy_options::overwrite_existing);
        // The other two files are written but not yet renamed, so they still lie beside the old
        // ones under their .tmp names.
        fs::copy_file(scratch_ / "whole/sram.bin", scratch_ / (b + "/sram.bin.tmp"));
        fs::copy_file(scratch_ / "whole/config.toml", scratch_ / (b + "/config.toml.tmp"));
        // The mark of a swap in progress is an empty file; what counts is that it exists.
        test::write_bytes(scratch_ / (b + "/swap"), {});

        // One command that only reads and one that changes the bench: both must stop with the
        // remedy, which names this bench.
        for (const std::vector<std::string>& use :
             {std::vector<std::string>{"show", b},
              std::vector<std::string>{"set", b, "faults.bad_page", "3"}}) {
            const Result refused = run(use);
            EXPECT_EQ(refused.code, 1) << use[0];
            EXPECT_NE(refused.err.find("is half-swapped"), std::string::npos) << refused.err;
            EXPECT_NE(refused.err.find("`kfl14-sim reset " + b + "`"), std::string::npos) << refused.err;
        }
        // kfl14 finds the bench through KFL14_SIM, relative to the working directory, and must
        // refuse it just as kfl14-sim does.
        const Result kfl14 = test::run_program(test::program_path("kfl14"), {"-i"}, scratch_.path(),
                                               {"KFL14_SIM=" + b}, capture_.path());
        EXPECT_EQ(kfl14.code, 1);
        EXPECT_EQ(kfl14.out, test::banner);  // every run begins with it
        EXPECT_NE(kfl14.err.find("is half-swapped"), std::string::npos) << kfl14.err;

        // Reset carries the stopped swap to its end and does not return to the old cartridge; the
        // second ender gives the same swap again, so both must arrive at the same files.
        const Result ended = std::string(ender) == "reset"
                                 ? run({"reset", b})
                                 : run({"swap", b, "--rom", "two.gb", "--sram", "8K"});
        ASSERT_EQ(ended.code, 0) << ended.err;
        // The snapshot covers the names as well as the contents, so a leftover .tmp file, the mark
        // or the old state would make it differ.
        EXPECT_TRUE(snapshot(scratch_ / b) == swapped) << "the bench is not the whole swap's";
        EXPECT_EQ(run({"show", b}).code, 0);
    }
}

// Every command's message is checked: onto a full disk the command fails
// (it exited 0 with its message lost), with one line that says so, and
// what it did stays done.
TEST_F(Cli, AMessageThatCannotBeWrittenFailsTheCommand)
{
    test::write_bytes(scratch_ / "one.gb", sim::make_test_rom({64 * k, 0x1B, 3, "ONE"}));
    ASSERT_EQ(run({"new", "b", "--rom", "one.gb"}).code, 0);
    // The order matters for the checks at the end: bad_page is set before the swap and the reset
    // run, and must still be 3 after both.
    const std::vector<std::vector<std::string>> commands = {{"show", "b"},
                                                            {"new", "b2"},
                                                            {"set", "b", "faults.bad_page", "3"},
                                                            {"swap", "b", "--rom", "one.gb"},
                                                            {"reset", "b"},
                                                            {"mkrom", "two.gb", "--size", "32K"},
                                                            {"dat", "b"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        test::Streams streams;
        // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
        streams.out = test::to_file("/dev/full");
        const Result r =
            test::run_program_with(program_, args, scratch_.path(), {}, streams, capture_.path());
        EXPECT_EQ(r.code, 1);
        // Compared as a whole, so that a second line or another message beside this one fails too.
        EXPECT_EQ(r.err,
                  "kfl14-sim: standard output could not be written (No space left on device): the command's "
                  "messages are lost; free space on its disk or send them elsewhere\n");
    }
    // The commands failed only in their message: the new bench, the ROM image and the changed
    // setting must all be there.
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "b2/config.toml"));
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "two.gb"));
    EXPECT_EQ(config_of(scratch_ / "b").faults.bad_page, 3);
}

// Values that were taken as something else: an empty string as "not
// given", a file of the kernel's as the size it claims (0), a port whose
// ECR lies beyond the I/O space as another address, a title's limit in
// characters where it is in bytes.
TEST_F(Cli, ValuesAreTakenAsGiven)
{
    test::write_bytes(scratch_ / "one.gb", sim::make_test_rom({64 * k, 0x1B, 3, "ONE"}));
    ASSERT_EQ(run({"new", "b", "--rom", "one.gb"}).code, 0);
    const auto before = snapshot(scratch_ / "b");
    // An empty value for an option and an empty bench name are both mistakes in the command line.
    // They give exit code 2, where refusals of the values themselves give 1.
    const std::vector<std::vector<std::string>> empty = {{"new", "e", "--rom", ""},
                                                         {"new", ""},
                                                         {"swap", "b", "--rom", ""},
                                                         {"swap", "b", "--rom", "one.gb", "--sram", ""},
                                                         {"mkrom", "t.gb", "--size", "32K", "--title", ""},
                                                         {"show", ""}};
    for (const std::vector<std::string>& args : empty) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Result r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("is an empty string: give it a value, or leave the option out"),
                  std::string::npos)
            << r.err;
    }
    // The checks come before the work: neither the bench nor the image may have been begun.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "e"));
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "t.gb"));
    EXPECT_TRUE(snapshot(scratch_ / "b") == before);
    EXPECT_EQ(run({"new", "none", "--ports", ""}).code, 0) << "an empty port list is no port";

    // 0xFFFB + 0x400 + 2 is 0x103FD. Kept in 16 bits it would wrap to 0x03FD, an ordinary port
    // address, so the sum has to be checked before it is narrowed.
    const Result high = run({"new", "high", "--ports", "0xFFFB"});
    EXPECT_EQ(high.code, 1);
    EXPECT_NE(high.err.find("puts its ECR at 0x103FD, beyond the last I/O port 0xFFFF"), std::string::npos)
        << high.err;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "high"));

    // The kernel reports a size of 0 for this file although reading it gives text, so the image
    // has to be read to its end and not up to the reported size.
    const Result kernels = run({"swap", "b", "--rom", "/proc/self/status"});
    ASSERT_EQ(kernels.code, 0) << kernels.err;
    const std::vector<uint8_t> rom = read_bytes(scratch_ / "b/rom.bin");
    EXPECT_EQ(std::string(rom.begin(), rom.begin() + 5), "Name:") << "the image read is the file's text";
    // The message must count the bytes that were read.
    EXPECT_EQ(kernels.out.find(" 0 bytes"), std::string::npos) << kernels.out;

    // Nine characters of two bytes each in UTF-8: 18 bytes, over the limit of 16, though a count
    // of characters would let them pass.
    const Result title = run({"mkrom", "t.gb", "--size", "32K", "--title",
                              "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                              "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"});
    EXPECT_EQ(title.code, 1);
    EXPECT_NE(title.err.find("a title has at most 16 bytes"), std::string::npos) << title.err;
}

// The card off and on: the saved state goes, the cartridge's contents stay.
TEST_F(Cli, ResetSwitchesTheCardOffAndOn)
{
    write_rom("one.gb", {64 * k, 0x1B, 3, "ONE"});
    ASSERT_EQ(run({"new", "b", "--rom", "one.gb"}).code, 0);
    // Written before the snapshot and unlike a fresh SRAM, so that a reset which cleared the SRAM
    // would show in the comparison below.
    test::write_bytes(scratch_ / "b/sram.bin", std::vector<uint8_t>(128 * k, 0x5A));
    auto before = snapshot(scratch_ / "b");
    // The state must exist first, or its absence after the reset would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(scratch_ / "b/state"));
    std::string error;
    {
        // While the bench is open the reset must be refused, and the state file must survive the
        // attempt.
        auto in_use = sim::Bench::open(scratch_ / "b", error);
        ASSERT_TRUE(in_use) << error;
        expect_refusal(run({"reset", "b"}), "in use");
    }
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "b/state"));

    Result r = run({"reset", "b"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("switched off and on"), std::string::npos) << r.out;
    auto after = snapshot(scratch_ / "b");
    EXPECT_EQ(after.count("state"), 0u);
    // The state is taken out of the old snapshot, so that the two are equal only if every other
    // file is unchanged.
    before.erase("state");
    EXPECT_EQ(after, before) << "nothing else changes";
    EXPECT_NE(run({"show", "b"}).out.find("  card    as just powered on (no saved state)\n"),
              std::string::npos);
    // A bench without a state file is a valid one and must open.
    EXPECT_TRUE(sim::Bench::open(scratch_ / "b", error)) << error;
    expect_refusal(run({"reset", "absent"}), "does not exist");
}

// The port list is read as KFL14_PORTS is: hexadecimal, with or without 0x.
TEST_F(Cli, PortsAreReadAsKfl14PortsReadsThem)
{
    struct Case {
        const char* ports;
        std::vector<uint16_t> bases;
        std::vector<uint16_t> ecp_bases;  // 0: base + 0x400
    };
    const Case cases[] = {
        {"378", {0x378}, {0}},
        {"0x378", {0x378}, {0}},
        {"378,278", {0x378, 0x278}, {0, 0}},
        {"0X3BC,0278", {0x3BC, 0x278}, {0, 0}},
        {"d010", {0xD010}, {0}},
        {"d010:d000", {0xD010}, {0xD000}},
        {"378:778,278:0x678", {0x378, 0x278}, {0x778, 0x678}},
        {"", {}, {}},
    };
    // Each case makes a bench of its own, p1 to p8, since the port strings would not serve as
    // plain directory names.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports);
        std::string dir = "p" + std::to_string(++n);
        Result r = run({"new", dir, "--ports", c.ports});
        ASSERT_EQ(r.code, 0) << r.err;
        sim::Config config = config_of(scratch_ / dir);
        std::vector<uint16_t> bases;
        std::vector<uint16_t> ecp_bases;
        for (const sim::Port& p : config.ports) {
            // An ECP base that was not given is stored as 0 and not as the address worked out from
            // it, so a plain 378 must read back as 0 here, and 378:778 as 0x778.
            bases.push_back(p.base);
            ecp_bases.push_back(p.ecp_base);
        }
        EXPECT_EQ(bases, c.bases);
        EXPECT_EQ(ecp_bases, c.ecp_bases);
    }
    // Among these, zz is no hexadecimal number, 12345 does not fit in 16 bits, three ports are
    // more than the table's two, the ports 378 and 379 would overlap, and 378: has nothing after
    // its colon.
    for (const char* bad : {"0x378,zz", "0", "fffc", "378,379", "378,278,3bc", "12345", "378:", "378:zz"}) {
        SCOPED_TRACE(bad);
        Result r = run({"new", "bad", "--ports", bad});
        expect_refusal(r, std::string("--ports ") + bad);
        // The list has the format of the environment variable, but the user gave an option, so the
        // message may name only --ports.
        EXPECT_EQ(r.err.find("KFL14_PORTS"), std::string::npos) << r.err;
    }
}

// An image must be a regular file no larger than the cartridge: a
// directory, a FIFO or a device is refused without waiting or reading, and a
// file too large before it is read (within a memory limit that a whole read
// of it would break).
TEST_F(Cli, ImagesAreRegularFilesOfACartridgesSize)
{
    // Apart from the working directory, whose snapshots read every file.
    test::TempDir inputs;
    // Opening a FIFO for reading waits until a writer comes, and none does here: a command that
    // opened it before looking at its type would hang.
    const std::string fifo = inputs / "fifo.gb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string huge = inputs / "huge.gb";
    {
        FILE* f = std::fopen(huge.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // ftruncate sets the size without writing data, so the 5 GiB take next to no disk space.
        // The cast comes before the shift because 5 << 30 does not fit in an int.
        ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(5) << 30), 0);
        std::fclose(f);
    }
    // 4 MiB: too large for the win4's 524288 bytes, though a cartridge without a flash chip may
    // have up to 8388608.
    write_rom("big.gb", {4096 * k, 0x19, 0, "BIG"});
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    // The limit depends on the cartridge: the same huge file is measured against 8 MiB for a mask
    // ROM and against 2 MiB for the default mx16, whose name the message must then give.
    const Case cases[] = {
        {{"--rom", "."}, {"--rom . is a directory"}},
        {{"--rom", fifo}, {"--rom " + fifo + " is not a regular file"}},
        {{"--rom", "/dev/zero"}, {"--rom /dev/zero is not a regular file"}},
        {{"--flash", "none", "--rom", huge}, {"holds 5368709120 bytes, more than 8388608"}},
        {{"--rom", huge}, {"holds 5368709120 bytes, more than 2097152", "mx16"}},
        {{"--flash", "win4", "--rom", "big.gb"}, {"holds 4194304 bytes, more than 524288", "win4"}},
    };
#if defined(__SANITIZE_ADDRESS__)
    const uint64_t limit = 0;  // the sanitizer's shadow memory needs far more address space
#else
    // 1 GiB is far less than the 5 GiB file, so a command that read it whole would run out of
    // memory instead of giving the expected refusal.
    const uint64_t limit = uint64_t{1} << 30;
#endif
    auto before = snapshot(scratch_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        for (const char* command : {"new", "swap"}) {
            // swap needs a bench to work on; it gets a fresh one for each case, while new is to
            // fail before it makes b.
            if (std::string(command) == "swap") {
                ASSERT_EQ(run({"new", "s"}).code, 0);
            }
            // Taken after the bench for swap is made, so that the comparison shows only what the
            // refused command did.
            auto made = snapshot(scratch_.path());
            std::vector<std::string> args = {command, std::string(command) == "new" ? "b" : "s"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            Result r = run_within(args, limit);
            expect_refusal(r, c.named);
            EXPECT_TRUE(snapshot(scratch_.path()) == made) << "nothing made";
            // This removes the bench of the swap round; after new there is no s, and remove_all
            // then does nothing.
            std::filesystem::remove_all(scratch_ / "s");
        }
    }
    EXPECT_TRUE(snapshot(scratch_.path()) == before) << "nothing made";
}

// The card's port must be in the table, and a bench's name may be as long
// as any name.
TEST_F(Cli, CardPortsBeyondTheTableAndLongNames)
{
    // The two refusals differ: port 3 can never exist in a table of two, while port 2 can, but has
    // no base yet, so the message tells how to give it one.
    expect_refusal(run({"new", "b", "--card-port", "3"}),
                   "card_port = 3 is beyond the printer-port table, which holds 2 ports");
    expect_refusal(run({"new", "b", "--card-port", "2"}), "set port2.base first");
    // 255 bytes is the longest file name on the usual Linux file systems, so a temporary name made
    // by adding to the bench's own would be too long.
    const std::string name(255, 'n');
    Result r = run({"new", name});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(config_of(scratch_ / name).card_port, 1u);
    // The directory holds what the two refused commands and the successful one left behind: no
    // temporary directory of `new` may be among it.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".kfl14-sim-new-"), std::string::npos)
            << "no leftover";
}

}  // namespace
