// The real kfl14 binary on simulated benches made with kfl14-sim.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/bench_path.h"
#include "tests/support/card_protocol.h"
#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/header_lines.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::banner;
using test::usage_text;
// This and the other references below name the shared strings without copying them. They are read
// only when cases() joins them into expected output, which GoogleTest triggers while it registers
// the parameterised tests, after the namespace-scope objects of the program have been built.
const std::string& report1 = test::found_at_port1;
const std::string& no_port = test::no_printer_port;
using test::no_card;
const std::string& not_present = test::no_flash;
// The reason after "Flash memory not present!!!" on a mask ROM whose first byte is 0x00.
const std::string no_flash_chip =
    "kfl14: the cartridge showed 00 to the Winbond identification and 00 to the Macronix one, not the codes of "
    "a flash chip (da 46 or c2 f1): a mask-ROM cartridge cannot be written or erased, though -b, -v and the SRAM "
    "saves and loads work on it; a flash cartridge that answers so is badly seated: reseat it\n";
// The reason after "No Tolvar card present!!!"; {way} is how the run reaches the bench's ports.
std::string no_card_on(const std::vector<std::string>& bases)
{
    // The text keeps {way} as a placeholder because a case is built once and then run over several
    // paths; replace_way() fills it in for the path of the run. For bases 0x378 and 0x278 the
    // middle part reads "port1 0x378 ({way}, SPP and EPP modes) and port2 0x278 ({way}, SPP and
    // EPP modes)".
    std::string probed;
    for (size_t n = 0; n < bases.size(); ++n)
        probed += (n == 0 ? "" : " and ") + std::string("port") + std::to_string(n + 1) + " " + bases[n] +
                  " ({way}, SPP and EPP modes)";
    return "kfl14: no card answered on " + probed +
           ": check that the card is powered and its cable is in, that the port is set to EPP or ECP+EPP in the "
           "BIOS set-up, and try the other way to the port, KFL14_IO=ppdev or KFL14_IO=raw\n";
}
const std::string& win_id = test::winbond_codes;
// The reasons on standard error that follow a failure message.
const std::string bench_no_port =
    "kfl14: the printer-port table of the bench {root}/bench has no first port: give it "
    "one with `kfl14-sim set {root}/bench port1.base 0x378`\n";
// Expected only by the case that runs without KFL14_SIM and so asks the kernel of the test machine
// for its ports.
const std::string kernel_no_port =
    "kfl14: the kernel lists no parallel port: load its drivers with `sudo modprobe parport_pc ppdev` and enable the "
    "port in the BIOS set-up; without a port, run on a simulated bench made with `kfl14-sim new DIR`: "
    "`KFL14_SIM=DIR kfl14 ...`, or `export KFL14_SIM=DIR` (a KFL14_SIM set in the shell without export does not "
    "reach kfl14)\n";
// The advice names the command that was given.
std::string no_file_name(const std::string& example)
{
    return "kfl14: no file name was given: name the file after the option, as in " + example + "\n";
}
std::string beyond_banks(int bank, int banks, const char* option = "-lsN")
{
    // The second argument is a count, so the highest bank offered is one less: beyond_banks(12, 4)
    // ends in "give a bank from 0 to 3".
    return "kfl14: bank " + std::to_string(bank) + " is beyond the banks " + option +
           " reaches on this cartridge: give a bank from 0 to " + std::to_string(banks - 1) + "\n";
}
// What an image made by the rom32k step reports. ROM banks are 16 kB here, so 32 kB gives 2 banks.
const std::string header_32k =
    "checking rom information...\n"
    "Game Name = KFL14 TEST\n"
    "Cartridge type(0) = ROM only\n"
    "Rom size(0) = 256kBit = 32kB = 2 banks\n"
    "Ram size(0) = None\n";
// What an image made by the cart64k step reports. The type is printed in decimal, so the 0x1B
// given there appears as 27; 64 kB is 4 ROM banks of 16 kB, and 32 kB of RAM is 4 banks of 8 kB.
const std::string header_64k_mbc5 =
    "checking rom information...\n"
    "Game Name = KFL14 TEST\n"
    "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n"
    "Rom size(1) = 512kBit = 64kB = 4 banks\n"
    "Ram size(3) = 256kBit = 32kB = 4 banks\n";

std::string times(const std::string& piece, unsigned n)
{
    // Needed where a progress mark has more than one character, such as "rv."; the count
    // constructor of std::string repeats a single character only.
    std::string text;
    for (unsigned k = 0; k < n; ++k) text += piece;
    return text;
}

// A step that prepares the case's working directory: a kfl14-sim command
// ("mkrom ...") or one of "zeros FILE BYTES", "poke FILE OFFSET VALUE".
using Step = std::vector<std::string>;

// One row of the table that RunsAsExpected plays. The rows are written with designated
// initialisers, which must follow the order of the members here, so a moved member means
// reordering every row that names it. A row leaves out whatever keeps its default.
struct Case {
    // Becomes part of the GoogleTest test name, so it must be unique among the cases and hold only
    // letters, digits and underscores. It is a bare pointer that gets copied into each Run, so it
    // has to point to a string literal.
    const char* name;
    std::vector<Step> setup = {};
    std::vector<std::string> bench = {};  // options of "kfl14-sim new"
    std::vector<std::string> args = {};
    std::string out;
    std::string err;
    int code;
    bool sim = true;                                   // false: run without KFL14_SIM
    std::vector<std::string> env = {};                 // more "NAME=VALUE"; "{root}" is the case's directory
    bool out_prefix = false;                           // out is the start of standard output
    // With this set, the text in err is not compared at all; the run must only write exactly one
    // non-empty line that ends in a newline.
    bool err_one_line = false;                         // err: any single line
    // Read two at a time, with names relative to the run's working directory: {"cart.gb",
    // "back.gb"} is one pair.
    std::vector<std::string> same_files = {};          // pairs of files that must be identical afterwards
    // Has an effect only while every_path is true; otherwise runs() gives the case the single chip
    // name ecp-epp.
    std::vector<std::string> chips = e2e::every_chip;  // the port chips it runs on
    bool every_path = true;  // false: the direct path only (the platform's own start-up and refusals)
};

// A case on one path to the bench's ports and one port chip.
struct Run {
    // A copy and not a reference, because the vector that cases() returns is gone once runs() has
    // finished.
    Case c;
    e2e::Path path;
    std::string chip;
};

// The first word is the kfl14-sim command and the second the file it makes; prepare() passes such
// a step on unchanged. The tool runs in the working directory, so the later arguments of kfl14 can
// name the file without a path.
const Step rom32k = {"mkrom", "game.gb", "--size", "32K"};
const Step cart64k = {"mkrom", "cart.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"};
// 8192 bytes is exactly one SRAM bank, the only size that the one-bank load takes.
const Step bank_file = {"zeros", "bank.sav", "8192"};
// 32K of SRAM is 4 banks of 8 kB, so banks 0 to 3 exist and a 32768-byte save fills them.
const std::vector<std::string> win4 = {"--flash", "win4", "--sram", "32K"};
const std::vector<std::string> mx16 = {"--flash", "mx16"};
// The --rom option names cart.gb, so a case on this bench needs cart64k in its setup.
// RunsAsExpected carries out the setup before it makes the bench, which is what lets the file be
// found.
const std::vector<std::string> plain = {"--flash", "none", "--rom", "cart.gb", "--sram", "32K"};

std::vector<Case> cases()
{
    std::vector<Case> c;
    // The usage text, then the kfl14: line that names the argument.
    const auto usage_case = [&](const char* name, std::vector<std::string> args, const std::string& reason) {
        // A usage error is expected to end with code 2, with the usage text and the reason on
        // standard error and nothing but the banner on standard output. The bench has a card, yet
        // no "found at" line may appear.
        c.push_back({.name = name,
                     .bench = mx16,
                     .args = std::move(args),
                     .out = banner,
                     .err = usage_text + "kfl14: " + reason + "\n",
                     .code = 2});
    };
    const std::string no_command =
        "kfl14: no command was given: name an option and a file, as in kfl14 -c game.gb; kfl14 --help shows "
        "every command\n";
    const auto not_an_option = [](const std::string& arg) {
        return arg + " is not an option of kfl14: kfl14 --help shows every command";
    };
    // The prefix is the option without its number, so not_a_bank("-lsx", "-ls") begins with
    // "-lsx:" and gives "-ls3" as its example.
    const auto not_a_bank = [](const std::string& arg, const std::string& prefix) {
        return arg + ": the bank number behind " + prefix + " is decimal digits only, as in " + prefix +
               "3; kfl14 --help shows every command";
    };

    c.push_back(
        {.name = "no_arguments", .bench = mx16, .out = banner, .err = usage_text + no_command, .code = 2});
    // A missing command counts before a missing card: the run still ends in the usage text and
    // code 2, without the no-card message.
    c.push_back({.name = "no_arguments_no_card",
                 .bench = {"--card-port", "0"},
                 .out = banner,
                 .err = usage_text + no_command,
                 .code = 2});

    c.push_back({.name = "report_port1",
                 .bench = win4,
                 .args = {"-i"},
                 .out = banner + report1 + win_id,
                 .err = "",
                 .code = 0});
    c.push_back({.name = "report_port1_of_two",
                 .bench = {"--flash", "win4", "--ports", "0x378,0x278", "--card-port", "1"},
                 .args = {"-i"},
                 .out = banner + report1 + win_id,
                 .err = "",
                 .code = 0});
    // The card sits on the second port only, so the scan has to go on after the first port stays
    // silent.
    c.push_back({.name = "report_port2_of_two",
                 .bench = {"--flash", "win4", "--ports", "0x378,0x278", "--card-port", "2"},
                 .args = {"-i"},
                 .out = banner + "Tolvar card found at port2(EPP and SPP)\n" + win_id,
                 .err = "",
                 .code = 0});
    c.push_back({.name = "report_epp_only",
                 .bench = {"--flash", "win4", "--no-spp"},
                 .args = {"-i"},
                 .out = banner + "Tolvar card found at port1(EPP)\n" + win_id,
                 .err = "",
                 .code = 0});
    // Narrows the case just pushed, so this line must stay directly behind it. A card that does
    // not answer in SPP mode can be reported only where the port chip offers EPP.
    c.back().chips = e2e::epp_chips;
    c.push_back({.name = "report_spp_only",
                 .bench = {"--flash", "win4", "--no-epp"},
                 .args = {"-i"},
                 .out = banner + "Tolvar card found at port1(SPP)\n" + win_id,
                 .err = "",
                 .code = 0});
    // The EPP registers lie at base + 3 to base + 7, here 0x3BF to 0x3C3, which runs into the VGA
    // registers from 0x3C0. The expected report is therefore SPP alone, although this bench does
    // not switch the card's EPP off.
    c.push_back({.name = "report_at_0x3bc",
                 .bench = {"--flash", "win4", "--ports", "0x3BC"},
                 .args = {"-i"},
                 .out = banner + "Tolvar card found at port1(SPP)\n" + win_id,
                 .err = "",
                 .code = 0});
    c.push_back({.name = "report_mx16",
                 .bench = mx16,
                 .args = {"-i"},
                 .out = banner + report1 + test::macronix_codes,
                 .err = "",
                 .code = 0});

    // Through ppdev or raw I/O an empty table is the kernel listing no
    // port, which those ways refuse with a kfl14: line.
    c.push_back({.name = "no_port",
                 .bench = {"--ports", ""},
                 .args = {"-i"},
                 .out = banner + no_port,
                 .err = bench_no_port,
                 .code = 1});
    // An empty port table counts before a missing command: the same empty argument list that gives
    // code 2 on a bench with a port gives code 1 here, and no usage text.
    c.push_back({.name = "no_port_no_arguments",
                 .bench = {"--ports", ""},
                 .out = banner + no_port,
                 .err = bench_no_port,
                 .code = 1});
    // The check of a file needs no card, but it does need a port table with a first port, so it is
    // refused here as well.
    c.push_back({.name = "no_port_check",
                 .setup = {rom32k},
                 .bench = {"--ports", ""},
                 .args = {"-c", "game.gb"},
                 .out = banner + no_port,
                 .err = bench_no_port,
                 .code = 1});
    // The card would answer on the second port, but a first base of 0 ends the run before any
    // probing, so the second port is not used instead.
    c.push_back({.name = "no_first_port",
                 .bench = {"--ports", "0x378,0x278", "--card-port", "2", "--set", "port1.base=0"},
                 .args = {"-i"},
                 .out = banner + no_port,
                 .err = bench_no_port,
                 .code = 1});
    c.push_back({.name = "no_bench_at_all",
                 .args = {"-i"},
                 .out = banner + no_port,
                 .err = kernel_no_port,
                 .code = 1,
                 .sim = false});
    // Applies to the five cases pushed last, from no_port to no_bench_at_all. They are found by
    // position, so a case added to or taken out of this group needs the 5 changed, and nothing may
    // be pushed between the group and this loop.
    for (size_t n = c.size() - 5; n < c.size(); ++n) c[n].every_path = false;
    c.push_back({.name = "no_card",
                 .bench = {"--card-port", "0"},
                 .args = {"-i"},
                 .out = banner + no_card,
                 .err = no_card_on({"0x378"}),
                 .code = 1});
    // With two ports in the table the reason has to list both, in table order, and the backup must
    // not start.
    c.push_back({.name = "no_card_on_two_ports",
                 .bench = {"--ports", "0x378,0x278", "--card-port", "0"},
                 .args = {"-b", "x.gb"},
                 .out = banner + no_card,
                 .err = no_card_on({"0x378", "0x278"}),
                 .code = 1});

    // The option is known but has no digits behind it, so the reason speaks of the bank number and
    // not of an unknown option.
    usage_case("usage_ls", {"-ls"}, not_a_bank("-ls", "-ls"));
    usage_case("usage_t", {"-t"}, not_an_option("-t"));
    usage_case("usage_dash", {"-"}, not_an_option("-"));
    usage_case("usage_upper_e", {"-E"}, not_an_option("-E"));
    usage_case("usage_tsx", {"-tsx"}, not_an_option("-tsx"));
    usage_case("usage_bax", {"-bax"}, not_an_option("-bax"));
    usage_case("usage_vv", {"-vv"}, not_an_option("-vv"));
    usage_case("usage_two_files", {"a.gb", "b.gb"},
               "b.gb is a second file name after a.gb: a run takes one file");
    // The arguments are judged as a whole before anything runs: the valid -e at the front must not
    // erase the chip when a later argument is refused, so standard output stops at the banner.
    usage_case("usage_after_good_options", {"-e", "a.gb", "-x"}, not_an_option("-x"));
    usage_case("usage_h", {"-h"}, "kfl14 --help shows every command, option and environment variable");
    // Letters behind "-ls" and "-bs" would name bank 0 or an earlier bank.
    usage_case("usage_lsn", {"-lsn", "bank.sav"}, not_a_bank("-lsn", "-ls"));
    usage_case("usage_bsA", {"-bsA", "out.sav"}, not_a_bank("-bsA", "-bs"));
    usage_case("usage_lsab", {"-lsab", "bank.sav"}, not_a_bank("-lsab", "-ls"));
    usage_case("usage_lsc1", {"-lsc1", "bank.sav"}, not_a_bank("-lsc1", "-ls"));
    // A leading digit is not enough; everything behind the prefix has to be a digit.
    usage_case("usage_ls7x", {"-ls7x", "bank.sav"}, not_a_bank("-ls7x", "-ls"));
    // A good bank option earlier on the line does not excuse a bad one after it, and the run does
    // not fall back on bank 5.
    usage_case("usage_lsx_after_a_bank", {"-ls5", "-lsx", "bank.sav"}, not_a_bank("-lsx", "-ls"));

    // The bank number reaches the SRAM routines, which test it against the bank count.
    c.push_back({.name = "ls12_on_4_banks",
                 .setup = {bank_file},
                 .bench = win4,
                 .args = {"-ls12", "bank.sav"},
                 .out = banner + report1 + "bank number error!!!\a\n",
                 .err = beyond_banks(12, 4),
                 .code = 255});
    // The same argument as in the case before now succeeds, because the limit depends on the
    // cartridge: bank 12 is beyond 4 banks but within 16.
    c.push_back({.name = "ls12_on_16_banks",
                 .setup = {bank_file},
                 .bench = mx16,
                 .args = {"-ls12", "bank.sav"},
                 .out = banner + report1 + "file length= 8192\nwrite sram 64kbits at bank 12 ok\n",
                 .err = "",
                 .code = 0});
    // Only the first two digits count towards the bank: -ls123 is expected to load bank 12, and
    // not to fail as bank 123 would on 16 banks.
    c.push_back({.name = "ls123_on_16_banks",
                 .setup = {bank_file},
                 .bench = mx16,
                 .args = {"-ls123", "bank.sav"},
                 .out = banner + report1 + "file length= 8192\nwrite sram 64kbits at bank 12 ok\n",
                 .err = "",
                 .code = 0});
    // The boundary: 16 banks are numbered 0 to 15, so 16 is the first number that must be refused.
    c.push_back({.name = "ls16_on_16_banks",
                 .setup = {bank_file},
                 .bench = mx16,
                 .args = {"-ls16", "bank.sav"},
                 .out = banner + report1 + "bank number error!!!\a\n",
                 .err = beyond_banks(16, 16),
                 .code = 255});
    c.push_back({.name = "bs12_on_16_banks",
                 .bench = mx16,
                 .args = {"-bs12", "out.sav"},
                 .out = banner + report1 + ".sram 64kbits saved from bank 12\n",
                 .err = "",
                 .code = 0});

    // Without a flash chip the flash commands and the SRAM tests stop with exit code 1.
    for (const auto& [name, args] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"plain_erase", {"-e"}},
             {"plain_id", {"-i"}},
             {"plain_write_no_option", {"cart.gb"}},
             {"plain_write_l", {"-l", "cart.gb"}},
             {"plain_test_sram", {"-ts"}},
             {"plain_test_sram_write", {"-tsf"}},
             {"plain_test_all", {"-ta", "cart.gb"}},
         })
        c.push_back({.name = name,
                     .setup = {cart64k},
                     .bench = plain,
                     .args = args,
                     .out = banner + report1 + not_present,
                     .err = no_flash_chip,
                     .code = 1});
    c.push_back(
        {.name = "write_mx16",
         .setup = {cart64k},
         .bench = mx16,
         .args = {"cart.gb"},
         .out =
             banner + report1 +
             "file length= 65536\nerase ok\nGame Name = KFL14 TEST\nwvwvwvwvwrite cart ok\nvvvvverify cart ok\n",
         .err = "",
         .code = 0});
    // The progress marks come once per 16 kB bank. The 64 kB image gives four "wv" while writing
    // and four "v" while verifying, and the last mark runs straight into the next word, hence
    // "vvvvverify". Unlike the mx16 run, this one prints no "erase ok" line before the game name.
    // The SRAM test follows only after the verify.
    c.push_back(
        {.name = "write_win4_then_sram_test",
         .setup = {cart64k},
         .bench = win4,
         .args = {"-ta", "cart.gb"},
         .out = banner + report1 +
                "file length= 65536\nGame Name = KFL14 TEST\nwvwvwvwvwrite cart ok\nvvvvverify cart ok\n"
                "256k sram pattern written\n256k sram verify ok\n",
         .err = "",
         .code = 0});
    // Two commands on one line: the expected output has the erase alone, without a file length, so
    // the -l behind -e neither takes its place nor runs after it.
    c.push_back({.name = "erase_keeps_l_from_replacing_it",
                 .setup = {cart64k},
                 .bench = win4,
                 .args = {"-e", "-l", "cart.gb"},
                 .out = banner + report1 + "erase ok!\n",
                 .err = "",
                 .code = 0});
    c.push_back({.name = "plain_save_sram",
                 .setup = {cart64k},
                 .bench = plain,
                 .args = {"-bsa", "s.sav"},
                 .out = banner + report1 + ".sram 256kbits saved\n",
                 .err = "",
                 .code = 0});
    // The {hashes cart.gb} mark is expanded by test::with_hash_lines() from the file in the
    // working directory, so the table needs no fixed hash values.
    c.push_back({.name = "plain_verify",
                 .setup = {cart64k},
                 .bench = plain,
                 .args = {"-v", "cart.gb"},
                 .out = banner + report1 + "file length= 65536\nGame Name = KFL14 TEST\nvvvvverify cart ok\n",
                 .err = "{hashes cart.gb}",
                 .code = 0});
    // One "rv." for each of the 4 banks. The hash lines belong to the new file, so they can be
    // worked out only after the run. The comparison with cart.gb, the image the bench was made
    // from, proves the content and not just the messages.
    c.push_back({.name = "plain_backup",
                 .setup = {cart64k},
                 .bench = plain,
                 .args = {"-b", "back.gb"},
                 .out = banner + report1 + header_64k_mbc5 + "rv.rv.rv.rv.Backup Rom success\n",
                 .err = "{hashes back.gb}",
                 .code = 0,
                 .same_files = {"cart.gb", "back.gb"}});

    // An MBC2 takes its ROM bank at 0x2100: every bank reads as itself.
    const Step mbc2_256k = {"mkrom", "mbc2.gb", "--size", "256K", "--type", "mbc2"};
    const std::vector<std::string> mbc2 = {"--flash", "none", "--rom", "mbc2.gb"};
    // 256 kB is 16 banks of 16 kB, hence 16 marks. If bank selection failed and a bank were read
    // twice, the marks would look the same, but the file comparison would show it.
    c.push_back({.name = "mbc2_backup",
                 .setup = {mbc2_256k},
                 .bench = mbc2,
                 .args = {"-b", "back.gb"},
                 .out = banner + report1 +
                        "checking rom information...\nGame Name = KFL14 TEST\n"
                        "Cartridge type(6) = ROM+MBC2+BATTERY\nRom size(3) = 2MBit = 256kB = 16 banks\n"
                        "Ram size(0) = None\n" +
                        times("rv.", 16) + "Backup Rom success\n",
                 .err = "{hashes back.gb}",
                 .code = 0,
                 .same_files = {"mbc2.gb", "back.gb"}});
    // 262144 is 256 * 1024. The 16 marks are followed directly by the word "verify", so the output
    // shows 17 letters v in a row.
    c.push_back({.name = "mbc2_verify",
                 .setup = {mbc2_256k},
                 .bench = mbc2,
                 .args = {"-v", "mbc2.gb"},
                 .out = banner + report1 + "file length= 262144\nGame Name = KFL14 TEST\n" +
                        std::string(16, 'v') + "verify cart ok\n",
                 .err = "{hashes mbc2.gb}",
                 .code = 0});

    // A failing command's status is the exit code.
    c.push_back(
        {.name = "backup_of_erased_flash",
         .bench = mx16,
         .args = {"-b", "back.gb"},
         .out = banner + report1 + "checking rom information...\nno GB data present!\a\n" +
                test::erased_header_dump + test::erased_header_dump,
         .err = "kfl14: the cartridge's header reads 0xFF throughout, as an erased flash chip does: the chip "
                "is blank, there is nothing to back up; write an image into it with -l\n",
         .code = 255});
    // The blank chip differs from the image in its very first byte, so the error is at offset 0 of
    // bank 0. The messages on standard output already say where, and standard error stays empty.
    c.push_back(
        {.name = "verify_against_erased_flash",
         .setup = {cart64k},
         .bench = mx16,
         .args = {"-v", "cart.gb"},
         .out = banner + report1 +
                "file length= 65536\nGame Name = KFL14 TEST\nv error at 0!\a\nverify cart error at bank=0\n",
         .err = "",
         .code = 255});
    c.push_back({.name = "sram_check_without_pattern",
                 .bench = win4,
                 .args = {"-ts"},
                 .out = banner + report1 + "sram verify error!\a\n",
                 .err =
                     "kfl14: -ts compares the SRAM with the pattern that -tsf writes, and it found another "
                     "content (a game's save, or nothing written by -tsf): to test the SRAM, run -tsf, which "
                     "overwrites the save (back it up first with -bsa)\n",
                 .code = 255});
    c.push_back({.name = "verify_missing_file",
                 .bench = mx16,
                 .args = {"-v", "absent.gb"},
                 .out = banner + report1 + "file not found!\a\n",
                 .err = "kfl14: absent.gb: No such file or directory: check the name and the folder\n",
                 .code = 255});
    // 1 MB is 1048576 bytes, twice the 524288 of a 4-Mbit chip. The length is printed before the
    // size is tested, and no "w" mark may follow.
    c.push_back(
        {.name = "write_too_large_for_win4",
         .setup = {{"mkrom", "big.gb", "--size", "1M"}},
         .bench = win4,
         .args = {"big.gb"},
         .out = banner + report1 + "file length= 1048576\nfilesize error!\a\n",
         .err =
             "kfl14: big.gb holds 1048576 bytes, more than the 524288 bytes the Winbond 4-Mbit chip holds: give a "
             "smaller image\n",
         .code = 255});

    // "-c" needs no card and is limited to 2 MB whatever the chip.
    c.push_back({.name = "check_good",
                 .setup = {rom32k},
                 .bench = mx16,
                 .args = {"-c", "game.gb"},
                 .out = banner + "file length= 32768\n" + header_32k,
                 .err = "{hashes game.gb}",
                 .code = 0});
    // The same file and the same result as with a card: neither a "found at" line nor the no-card
    // message belongs to a file check.
    c.push_back({.name = "check_good_no_card",
                 .setup = {rom32k},
                 .bench = {"--card-port", "0"},
                 .args = {"-c", "game.gb"},
                 .out = banner + "file length= 32768\n" + header_32k,
                 .err = "{hashes game.gb}",
                 .code = 0});
    // The image is twice the size of the chip on the bench and still passes, where the write of
    // the same size is refused. 1 MB is 64 banks of 16 kB.
    c.push_back({.name = "check_1m_with_win4",
                 .setup = {{"mkrom", "big.gb", "--size", "1M"}},
                 .bench = win4,
                 .args = {"-c", "big.gb"},
                 .out = banner + "file length= 1048576\n"
                                 "checking rom information...\n"
                                 "Game Name = KFL14 TEST\n"
                                 "Cartridge type(25) = ROM+MBC5\n"
                                 "Rom size(5) = 8MBit = 1MB = 64 banks\n"
                                 "Ram size(0) = None\n",
                 .err = "{hashes big.gb}",
                 .code = 0});
    // Offset 0x148 is the ROM size code in the cartridge header. Everything before that field is
    // still reported, then the error takes the place of the ROM and RAM size lines.
    c.push_back({.name = "check_rom_size_code_7",
                 .setup = {rom32k, {"poke", "game.gb", "0x148", "7"}},
                 .bench = {"--card-port", "0"},
                 .args = {"-c", "game.gb"},
                 .out = banner + "file length= 32768\n"
                                 "checking rom information...\n"
                                 "Game Name = KFL14 TEST\n"
                                 "Cartridge type(0) = ROM only\n"
                                 "Rom size error!!! (7)\n",
                 .err = "",
                 .code = 255});
    // Offset 0x104 is the first byte of the logo in the cartridge header, so one changed byte is
    // enough for the refusal. The header dump that follows is checked only up to the start of its
    // first row.
    c.push_back(
        {.name = "check_broken_logo",
         .setup = {rom32k, {"poke", "game.gb", "0x104", "0"}},
         .bench = mx16,
         .args = {"-c", "game.gb"},
         .out = banner + "file length= 32768\nchecking rom information...\nno GB data present!\a\n0000 : ",
         .err = "",
         .code = 255,
         .out_prefix = true});
    // 49152 is one and a half blocks of 32768 bytes: large enough, but not a whole number of
    // blocks.
    c.push_back(
        {.name = "check_bad_size",
         .setup = {{"zeros", "bad.gb", "49152"}},
         .bench = {"--card-port", "0"},
         .args = {"-c", "bad.gb"},
         .out = banner + "file length= 49152\nfilesize error!\a\n",
         .err =
             "kfl14: bad.gb holds 49152 bytes, not a whole number of 32768-byte blocks: give a whole ROM image\n",
         .code = 255});
    // A missing file name is a failure of the command, with code 255, and not a usage error with
    // code 2.
    c.push_back({.name = "check_no_file_name",
                 .bench = mx16,
                 .args = {"-c"},
                 .out = banner + "file not found!\a\n",
                 .err = no_file_name("kfl14 -c game.gb"),
                 .code = 255});
    // Loading SRAM needs the card, so the "found at" line comes before the failure here, while the
    // file check above fails without it.
    c.push_back({.name = "sram_load_no_file_name",
                 .bench = mx16,
                 .args = {"-lsa"},
                 .out = banner + report1 + "file not found!\a\n",
                 .err = no_file_name("kfl14 -lsa save.sav"),
                 .code = 255});
    c.push_back({.name = "check_no_file_name_no_card",
                 .bench = {"--card-port", "0"},
                 .args = {"-c"},
                 .out = banner + "file not found!\a\n",
                 .err = no_file_name("kfl14 -c game.gb"),
                 .code = 255});

    // Each failure message is followed by one line on standard error: the
    // file, the reason, what to do.
    c.push_back({.name = "verify_a_directory",
                 .bench = mx16,
                 .args = {"-v", "."},
                 .out = banner + report1 + "file not found!\a\n",
                 .err = "kfl14: . is a directory: name a file\n",
                 .code = 255});
    c.push_back(
        {.name = "verify_a_device",
         .bench = mx16,
         .args = {"-v", "/dev/null"},
         .out = banner + report1 + "file not found!\a\n",
         .err =
             "kfl14: /dev/null is not a regular file (a FIFO, a device or a socket), which has no size to check: "
             "copy it into a file and name that\n",
         .code = 255});
    // Half the smallest image. It is not a whole number of blocks either, but the reason given
    // must be the lower limit.
    c.push_back(
        {.name = "check_too_small",
         .setup = {{"zeros", "small.gb", "16384"}},
         .bench = mx16,
         .args = {"-c", "small.gb"},
         .out = banner + "file length= 16384\nfilesize error!\a\n",
         .err =
             "kfl14: small.gb holds 16384 bytes, less than the 32768 of the smallest image: give a whole ROM "
             "image\n",
         .code = 255});
    // 4194304 is twice the limit of 2097152, which applies to the check on its own, without regard
    // to the bench's chip.
    c.push_back(
        {.name = "check_beyond_2m",
         .setup = {{"zeros", "huge.gb", "4194304"}},
         .bench = mx16,
         .args = {"-c", "huge.gb"},
         .out = banner + "file length= 4194304\nfilesize error!\a\n",
         .err =
             "kfl14: huge.gb holds 4194304 bytes, more than the 2097152 bytes kfl14 takes in an image: give a "
             "smaller image\n",
         .code = 255});
    c.push_back(
        {.name = "save_into_missing_folder",
         .bench = mx16,
         .args = {"-bsa", "absent/s.sav"},
         .out = banner,  // refused before the card is touched
         .err =
             "kfl14: cannot create absent/s.sav: No such file or directory: name a file in a folder that exists "
             "and that you may write to\n",
         .code = 255});
    c.push_back(
        {.name = "save_bank_into_missing_folder",
         .bench = mx16,
         .args = {"-bs2", "absent/b.sav"},
         .out = banner,
         .err =
             "kfl14: cannot create absent/b.sav: No such file or directory: name a file in a folder that exists "
             "and that you may write to\n",
         .code = 255});
    // Every target is tried before the card is touched: a refusal after the
    // banner, and the command does not run.
    c.push_back(
        {.name = "backup_into_missing_folder",
         .bench = mx16,
         .args = {"-b", "absent/b.gb"},
         .out = banner,
         .err =
             "kfl14: cannot create absent/b.gb: No such file or directory: name a file in a folder that exists "
             "and that you may write to\n",
         .code = 255});
    c.push_back(
        {.name = "whole_backup_onto_a_directory",
         .bench = mx16,
         .args = {"-ba", "."},
         .out = banner,
         .err = "kfl14: cannot create .: Is a directory: name a file in a folder that exists and that you "
                "may write to\n",
         .code = 255});
    // The report file is tried before the card is touched, like the target of the backup, but its
    // refusal gives code 1 where a refused backup target gives 255.
    c.push_back(
        {.name = "report_into_missing_folder",
         .bench = mx16,
         .args = {"-b", "back.gb", "--report", "absent/r.txt"},
         .out = banner,
         .err =
             "kfl14: cannot create absent/r.txt: No such file or directory: name a file in a folder that exists "
             "and that you may write to\n",
         .code = 1});
    // 65536 bytes are 8 banks, twice the 4 banks of 8192 bytes that this cartridge counts.
    c.push_back(
        {.name = "load_sram_beyond_the_sram",
         .setup = {{"zeros", "big.sav", "65536"}},
         .bench = win4,
         .args = {"-lsa", "big.sav"},
         .out = banner + report1 + "file length= 65536\nfilesize error!\a\n",
         .err =
             "kfl14: big.sav holds 65536 bytes, more than the 32768 that -lsa loads on this cartridge (4 banks is the "
             "count for a cartridge without the 16-Mbit flash chip): give a save of this cartridge\n",
         .code = 255});
    // 16384 bytes are 2 banks, half of the smallest group, so the file is refused although it
    // would fit into the 16 banks of this bench.
    c.push_back(
        {.name = "load_sram_of_half_a_group",
         .setup = {{"zeros", "half.sav", "16384"}},
         .bench = mx16,
         .args = {"-lsa", "half.sav"},
         .out = banner + report1 + "file length= 16384\nfilesize error!\a\n",
         .err =
             "kfl14: half.sav holds 16384 bytes: a whole-SRAM file holds whole groups of four 8 KB banks, 32768 "
             "bytes each (bytes after the last whole bank are ignored); give a whole save\n",
         .code = 255});
    // The size of a good whole save without the 16-Mbit chip, but -ls2 takes one bank of 8192
    // bytes and must not load a part of the file.
    c.push_back(
        {.name = "load_bank_of_wrong_size",
         .setup = {{"zeros", "bank.sav", "32768"}},
         .bench = mx16,
         .args = {"-ls2", "bank.sav"},
         .out = banner + report1 + "file length= 32768\nfilesize error!\a\n",
         .err =
             "kfl14: bank.sav holds 32768 bytes: a one-bank file holds exactly 8192; give the save of one bank\n",
         .code = 255});
    // An image without the logo is written as asked, after a warning.
    c.push_back(
        {.name = "write_without_logo",
         .setup = {rom32k, {"poke", "game.gb", "0x104", "0"}},
         .bench = win4,
         .args = {"game.gb"},
         .out = banner + report1 +
                "file length= 32768\nGame Name = KFL14 TEST\nwvwvwrite cart ok\nvvverify cart ok\n",
         .err =
             "kfl14: warning: game.gb has no Game Boy logo at 0x104, so a Game Boy will not start it; it is "
             "written all the same: check that it is a Game Boy image\n",
         .code = 0});

    // The platform refuses to start: one line on standard error, nothing else.
    // Every run begins with the banner, one that cannot get its machine too.
    c.push_back({.name = "bad_bench_directory",
                 .args = {"-i"},
                 .out = banner,
                 .err = "",
                 .code = 1,
                 .sim = false,
                 .env = {"KFL14_SIM={root}/absent"},
                 .err_one_line = true});
    // The bench itself is good, so only the trace file, whose folder does not exist, can stop the
    // run.
    c.push_back({.name = "bad_trace_path",
                 .bench = mx16,
                 .args = {"-i"},
                 .out = banner,
                 .err = "",
                 .code = 1,
                 .env = {"KFL14_TRACE={root}/absent/trace.txt"},
                 .err_one_line = true});
    // The two start-up refusals just pushed, again found by position: they must remain the last
    // two cases. Where the platform refuses to start, the path and the chip make no difference.
    c[c.size() - 2].every_path = c[c.size() - 1].every_path = false;
    return c;
}

std::vector<Run> runs()
{
    // Multiplies out the table: a case with every_path set becomes one run for each pair of path
    // and chip, so with 3 chips and 2 paths it would give 6 runs. The others become a single run
    // on the direct path. The chip name is carried along even there, because the expected output
    // passes through e2e::on_chip().
    std::vector<Run> all;
    for (const Case& c : cases())
        for (e2e::Path path : c.every_path ? e2e::every_path : std::vector<e2e::Path>{e2e::Path::direct})
            for (const std::string& chip : c.every_path ? c.chips : std::vector<std::string>{"ecp-epp"})
                all.push_back({c, path, chip});
    return all;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Run.
// Without it, a failure would show the raw bytes of the parameter.
void PrintTo(const Run& r, std::ostream* os) { *os << r.c.name << e2e::dims_name(r.path, r.chip); }

std::string replace_root(std::string text, const std::string& root)
{
    // The 6 is the length of "{root}". Each search starts again at the front, so the loop ends
    // only if the replacement does not itself contain the placeholder; a directory path meets
    // this.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

std::string replace_way(std::string text, e2e::Path path)
{
    // The direct path reads "bench"; for the path named ppdev the text becomes "bench through the
    // ppdev model".
    const std::string way =
        path == e2e::Path::direct ? "bench" : "bench through the " + e2e::path_name(path) + " model";
    // The 5 is the length of "{way}". The replacements made above do not contain it, so the loop
    // ends.
    for (size_t at; (at = text.find("{way}")) != std::string::npos;) text.replace(at, 5, way);
    return text;
}

// A case's own directory: the bench in bench/, the run's working directory work/.
class E2eRun : public testing::Test {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        // Only work/ is made here. The tests leave bench/ to "kfl14-sim new", which is handed its
        // path.
        fs::create_directories(work());
    }

    std::string work() const { return root_ / "work"; }
    std::string bench() const { return root_ / "bench"; }

    test::Result kfl14(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        return test::run_program(test::program_path("kfl14"), args, work(), env, root_.path());
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return. That return ends
    // only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as
    // well.
    void sim_tool(const std::vector<std::string>& args)
    {
        const test::Result r =
            test::run_program(test::program_path("kfl14-sim"), args, work(), {}, root_.path());
        ASSERT_EQ(r.code, 0) << "kfl14-sim failed: " << r.err;
    }
    void prepare(const Step& step)
    {
        // The steps handled here have the file name second. For a kfl14-sim step the path is
        // worked out but not used, since the tool runs in work() and resolves the name itself.
        const std::string path = step.size() > 1 ? work() + "/" + step[1] : "";
        if (step[0] == "zeros") {
            test::write_text(path, std::string(std::stoul(step[2]), '\0'));
        } else if (step[0] == "poke") {
            // Base 0 lets std::stoul take both notations, so "0x148" and "7" can stand in the same
            // step. The BYTES of a zeros step above are decimal only.
            ASSERT_TRUE(test::poke(path, std::stoul(step[2], nullptr, 0),
                                   static_cast<uint8_t>(std::stoul(step[3], nullptr, 0))))
                << "poke " << path;
        } else {
            sim_tool(step);
        }
    }
    static std::string slurp(const std::string& path) { return test::read_text(path); }

    // GoogleTest builds a new fixture object for every test, so each run has its own directory and
    // no bench, trace or output file is shared between runs.
    test::TempDir root_;
};

// Adds GetParam() to the shared fixture. The single tests further down use E2eRun directly, as
// they take no parameter.
class E2e : public E2eRun, public testing::WithParamInterface<Run> {};

// Whether the kernel lists a printer port of this machine; a run without
// a bench would then drive it.
bool host_has_printer_port()
{
    // With an error code the iterator does not throw when the directory is missing, as on a
    // machine without the parport driver; the loop then has no entries and the answer is false.
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/sys/dev/parport", ignored))
        if (e.path().filename().string().rfind("parport", 0) == 0) return true;
    return false;
}

TEST_P(E2e, RunsAsExpected)
{
    const Case& c = GetParam().c;
    // The env test lets bad_bench_directory run everywhere: it is also marked sim = false but sets
    // KFL14_SIM itself, so it cannot reach a real port.
    if (!c.sim && c.env.empty() && host_has_printer_port())
        GTEST_SKIP() << "this machine has a printer port, which a run without a bench would probe";
    // Comes before the bench is made, because a bench option such as --rom may name a file that a
    // step creates.
    for (const Step& step : c.setup) ASSERT_NO_FATAL_FAILURE(prepare(step));
    std::vector<std::string> env = e2e::path_env(GetParam().path);
    if (c.sim) {
        std::vector<std::string> made = {"new", bench()};
        made.insert(made.end(), c.bench.begin(), c.bench.end());
        // The chip options follow the case's own bench options. A case on the direct path alone
        // keeps the bench as its options describe it, which matters for an empty port table.
        if (c.every_path) {
            std::vector<std::string> chip = e2e::chip_options(GetParam().chip);
            made.insert(made.end(), chip.begin(), chip.end());
        }
        ASSERT_NO_FATAL_FAILURE(sim_tool(made));
        env.push_back("KFL14_SIM=" + bench());
    }
    // Only here is the case's directory known, so {root} in a variable such as
    // KFL14_SIM={root}/absent is filled in now.
    for (const std::string& e : c.env) env.push_back(replace_root(e, root_.path()));

    const test::Result r = kfl14(c.args, env);

    // The table states one expected text per case; this adapts it to the port chip of the run.
    const std::string out = e2e::on_chip(c.out, GetParam().chip);
    EXPECT_EQ(r.code, c.code);
    if (c.out_prefix)
        EXPECT_EQ(r.out.substr(0, out.size()), out) << "whole output:\n" << r.out;
    else
        EXPECT_EQ(r.out, out);
    if (c.err_one_line) {
        // The next check cannot catch empty output: on an empty string find() returns npos, and
        // size() - 1 wraps round to the same value, so the two would compare equal.
        EXPECT_FALSE(r.err.empty());
        // The first newline must be the last character, which rules out both a second line and a
        // line without an end.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
        // Evaluated after the run, since the hash lines may be those of a file that the run has
        // just written. The root and the way are filled in first, then the hash marks.
        EXPECT_EQ(r.err, test::with_hash_lines(
                             replace_way(replace_root(c.err, root_.path()), GetParam().path), work()));
    }
    // Testing k + 1 keeps the loop inside the vector, and an empty list gives no comparison.
    for (size_t k = 0; k + 1 < c.same_files.size(); k += 2) {
        const std::string a = slurp(work() + "/" + c.same_files[k]);
        // Without this, two files that are both empty would count as identical.
        EXPECT_FALSE(a.empty());
        // Compares inside EXPECT_TRUE so that a difference does not print two whole ROM images, as
        // EXPECT_EQ on the strings would.
        EXPECT_TRUE(a == slurp(work() + "/" + c.same_files[k + 1]))
            << c.same_files[k] << " and " << c.same_files[k + 1] << " differ";
    }
}

// The same case appears once for each path and chip, so the suffix from dims_name() is needed to
// keep the test names unique, which GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, E2e, testing::ValuesIn(runs()), [](const testing::TestParamInfo<Run>& p) {
    return std::string(p.param.c.name) + e2e::dims_name(p.param.path, p.param.chip);
});

// KFL14_TRACE appends one line per port access, in the order made.
TEST_F(E2eRun, TraceListsEveryPortAccess)
{
    // The bench keeps its default port, so the addresses below are those of base 0x378: status at
    // 0x379, control at 0x37A and EPP data at 0x37C.
    ASSERT_NO_FATAL_FAILURE(sim_tool({"new", bench(), "--flash", "win4"}));
    const std::string trace = root_ / "trace.txt";
    const test::Result r = kfl14({"-i"}, {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + trace});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, banner + report1 + win_id);

    std::vector<test::Access> all;
    std::string error;
    ASSERT_TRUE(test::parse_trace(slurp(trace), all, error)) << error;
    ASSERT_GT(all.size(), 100u);
    // The probe's init_port clears the EPP time-out first; the run ends with the lines released.
    EXPECT_EQ(all.front(), test::out(0x379, 0x01));
    EXPECT_EQ(all.back(), test::out(0x37A, 0x04));
    // The EPP probe passed, so the identification reads are EPP data cycles.
    EXPECT_NE(std::find(all.begin(), all.end(), test::in(0x37C, 0xDA)), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), test::in(0x37C, 0x46)), all.end());

    // A second run appends.
    const test::Result again = kfl14({"-i"}, {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + trace});
    ASSERT_EQ(again.code, 0);
    std::vector<test::Access> both;
    ASSERT_TRUE(test::parse_trace(slurp(trace), both, error)) << error;
    // The bench gives the second run the same accesses as the first, so an appended trace is
    // exactly twice as long; a file started afresh would have the size of one run.
    EXPECT_EQ(both.size(), 2 * all.size());
}

// --help and --version answer on standard output before any port is
// touched: no banner, no trace, the same on a machine without a port.
TEST_F(E2eRun, HelpAndVersionTouchNoPort)
{
    ASSERT_NO_FATAL_FAILURE(sim_tool({"new", bench(), "--flash", "win4"}));
    const std::string trace = root_ / "trace.txt";
    // The two options must win from any position: over a command that would erase, and over an
    // unknown option that would otherwise be a usage error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-e", "--help", "game.gb"}, {"--version"}, {"-x", "--version"}}) {
        SCOPED_TRACE(args.front());
        for (const bool on_bench : {true, false}) {
            // The trace is asked for in every run, and the file must still be missing afterwards,
            // which shows that no access was recorded.
            std::vector<std::string> env = {"KFL14_TRACE=" + trace};
            if (on_bench) env.push_back("KFL14_SIM=" + bench());
            const test::Result r = kfl14(args, env);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(fs::exists(trace));
            // Looks at both ends of the list, because --version stands alone in one list and
            // behind -x in another.
            if (args.back() == "--version" || args.front() == "--version") {
                EXPECT_EQ(r.out, "kfl14 1.4.0\n");
                continue;
            }
            EXPECT_EQ(r.out.rfind("Usage: kfl14 ", 0), 0u) << r.out;
            // Every command, the unlisted ones too, and the environment.
            for (const char* word :
                 {" -lsN ", " -bsN ", " -ts ", " -tsf ", " -ta ", " -i ", " -c ", "--verbose",
                  "KFL14_SIM=", "KFL14_IO=", "KFL14_PORTS=", "KFL14_TRACE=", "man kfl14"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
        }
    }
}

// --list-ports on a bench lists the ports its kernel models list, and
// touches no port: no trace, the bench unchanged.
TEST_F(E2eRun, ListPortsShowsTheBenchsModelledPorts)
{
    // The --set option changes the second port only, so the two lines below differ in their modes.
    // Each ECP base is the port's base plus 0x400: 0x378 gives 0x778 and 0x3bc gives 0x7bc.
    ASSERT_NO_FATAL_FAILURE(sim_tool(
        {"new", bench(), "--ports", "0x378,0x3bc", "--port-chip", "ecp-epp", "--set", "port2.chip=spp"}));
    const std::string trace = root_ / "trace.txt";
    const test::Result r = kfl14({"--list-ports"}, {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + trace});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "parallel ports listed by the kernel's models of the bench " + bench() +
                         ":\n"
                         "parport0: base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,EPP, held by none, "
                         "/dev/parport0: the bench's ppdev model opens it\n"
                         "parport1: base 0x3bc, ECP base 0x7bc, modes PCSPP, held by none, "
                         "/dev/parport1: the bench's ppdev model opens it\n");
    EXPECT_FALSE(fs::exists(trace));

    // As the kernel shows them: ECP (and DMA) only with its FIFO in use and
    // an interrupt, an ECP base for every ISA-probed port and none for a
    // Plug and Play one, the holder /proc names.
    struct Listing {
        std::vector<std::string> options;
        const char* line;
    };
    const Listing cases[] = {
        {{"--port-chip", "ecp-epp", "--kernel-fifo", "yes", "--port-irq", "7", "--port-dma", "yes"},
         "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA, held by none"},
        {{"--port-chip", "ecp", "--kernel-fifo", "yes", "--port-irq", "7"},
         "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,COMPAT,ECP, held by none"},
        {{"--port-chip", "ecp"}, "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE, held by none"},
        {{"--port-chip", "epp", "--port-pnp", "yes", "--kernel-fifo", "yes"},
         "base 0x378, ECP base none, modes PCSPP,TRISTATE,EPP, held by none"},
        {{"--port-chip", "ecp-epp", "--port-pnp", "yes", "--kernel-fifo", "yes"},
         "base 0x378, ECP base none, modes PCSPP,TRISTATE,EPP, held by none"},
        {{"--port-holder", "lp"}, "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,EPP, held by lp"},
        {{"--port-holder", "lp-busy:60"}, "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,EPP, held by lp"},
        {{"--port-holder", "lp-idle"}, "base 0x378, ECP base 0x778, modes PCSPP,TRISTATE,EPP, held by none"},
    };
    for (const Listing& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Every listing needs a bench made from its own options alone, so the one before it is
        // removed first.
        fs::remove_all(bench());
        std::vector<std::string> args = {"new", bench()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_NO_FATAL_FAILURE(sim_tool(args));
        const test::Result listed = kfl14({"--list-ports"}, {"KFL14_SIM=" + bench()});
        EXPECT_EQ(listed.code, 0) << listed.err;
        EXPECT_EQ(listed.out, "parallel ports listed by the kernel's models of the bench " + bench() +
                                  ":\nparport0: " + c.line +
                                  ", /dev/parport0: the bench's ppdev model opens it\n");
    }

    // A bench directory that does not exist is an error with code 1, and standard output stays
    // empty, without even a heading.
    const test::Result none = kfl14({"--list-ports"}, {"KFL14_SIM=" + std::string(root_ / "nothing")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err.rfind("kfl14: ", 0), 0u) << none.err;
}

// KFL14_VERBOSE=1 and --verbose add one line per start-up decision; standard
// output stays as it is.
TEST_F(E2eRun, VerboseReportsTheStartUpDecisions)
{
    ASSERT_NO_FATAL_FAILURE(
        sim_tool({"new", bench(), "--flash", "win4", "--ports", "0x378,0x278", "--card-port", "2"}));
    // The scan tries each port in table order, first in SPP and then in EPP mode. The card is on
    // the second port, so the first one is silent in both.
    const std::string decisions =
        "kfl14: port table from the bench's printer-port table: 0x378, 0x278 (0 for none)\n"
        "kfl14: backend of port 0x378: bench through the ppdev model\n"
        "kfl14: backend of port 0x278: bench through the ppdev model\n"
        "kfl14: port 0x378, SPP mode: no answer\n"
        "kfl14: port 0x378, EPP mode: no answer\n"
        "kfl14: port 0x278, SPP mode: the card answered\n"
        "kfl14: port 0x278, EPP mode: the card answered\n";
    const std::string identified =
        "kfl14: flash identification: da 46 to the Winbond entry, not tried to the Macronix entry: Winbond "
        "4-Mbit chip\n";
    const std::string out = banner + "Tolvar card found at port2(EPP and SPP)\n" + win_id;
    // The empty list stands for the environment variable and the other one for the option; both
    // must give the same lines.
    for (const std::vector<std::string>& how : std::vector<std::vector<std::string>>{{}, {"--verbose"}}) {
        // The way to the port is fixed here because the backend lines in the expected text name
        // the ppdev model.
        std::vector<std::string> env = {"KFL14_SIM=" + bench(), "KFL14_IO=ppdev"};
        std::vector<std::string> args = {"-i"};
        if (how.empty())
            env.push_back("KFL14_VERBOSE=1");
        else
            args.insert(args.begin(), how.begin(), how.end());
        const test::Result r = kfl14(args, env);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, out);
        // Identification runs twice (for the size limit, and before the
        // command) and finds the same: one line says it.
        EXPECT_EQ(r.err, decisions + identified);
    }
    // The variable counts by its value and not by being set: 0 leaves standard error empty.
    const test::Result quiet = kfl14({"-i"}, {"KFL14_SIM=" + bench(), "KFL14_VERBOSE=0"});
    EXPECT_EQ(quiet.out, out);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace

namespace {

std::vector<std::string> trace_lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    // std::getline drops the newline and yields no extra entry after the last one, so the size of
    // the vector is the number of accesses and back() is the last of them.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// No card answered, so the last probe left the link in EPP mode, at the
// port's last failed read-back.
TEST_F(E2eRun, UsageReleasesTheCardWhileTheNoCardExitDoesNot)
{
    ASSERT_NO_FATAL_FAILURE(sim_tool({"new", bench(), "--card-port", "0"}));
    // The runs need separate trace files: a trace is appended to, so a shared file would mix the
    // accesses of the two.
    const std::string usage_trace = root_ / "usage.txt";
    const test::Result usage_run = kfl14({"-E"}, {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + usage_trace});
    EXPECT_EQ(usage_run.code, 2);
    EXPECT_EQ(usage_run.err,
              usage_text + "kfl14: -E is not an option of kfl14: kfl14 --help shows every command\n");
    const std::vector<std::string> after_usage = trace_lines(slurp(usage_trace));
    // Guards the end() - 5 below, which would be undefined on a shorter vector.
    ASSERT_GE(after_usage.size(), 5u);
    // The release of the link, seen only after the usage run: writes to control (0x37a), EPP
    // address (0x37b) and EPP data (0x37c), and a last write that leaves control at 0x04.
    const std::vector<std::string> epp_end_port = {
        "out 0x037a 0x01", "out 0x037b 0x02", "out 0x037a 0x01", "out 0x037c 0x00", "out 0x037a 0x04",
    };
    EXPECT_EQ(std::vector<std::string>(after_usage.end() - 5, after_usage.end()), epp_end_port);

    const std::string no_card_trace = root_ / "no_card.txt";
    const test::Result no_card_run = kfl14({"-i"}, {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + no_card_trace});
    EXPECT_EQ(no_card_run.code, 1);
    const std::vector<std::string> after_no_card = trace_lines(slurp(no_card_trace));
    ASSERT_FALSE(after_no_card.empty());
    // The run without a card stops right after the probe's last read of the EPP data register; no
    // write follows it.
    EXPECT_EQ(after_no_card.back().rfind("in 0x037c ", 0), 0u) << after_no_card.back();
    // Both runs probe the same silent port in the same way, so they may differ only by the five
    // release writes.
    EXPECT_EQ(after_no_card.size() + 5, after_usage.size());
}

}  // namespace

namespace {

// A chip that never finishes erasing keeps "-e" polling until the signal.
TEST_F(E2eRun, InterruptPutsTheCardBackToIdleAndExitsWith130)
{
    ASSERT_NO_FATAL_FAILURE(sim_tool({"new", bench(), "--flash", "mx16", "--busy-forever"}));
    const std::string trace = root_ / "trace.txt";
    // Past the port scan once the trace, written in blocks, holds a megabyte.
    const auto polling = [&trace] {
        // The trace may not exist yet when this is first asked; the error code turns that into
        // "not yet" and avoids an exception.
        std::error_code ignored;
        const auto size = fs::file_size(trace, ignored);
        return !ignored && size > (1u << 20);
    };
    const test::Result r = test::run_program_and_signal(test::program_path("kfl14"), {"-e"}, work(),
                                                        {"KFL14_SIM=" + bench(), "KFL14_TRACE=" + trace},
                                                        root_.path(), polling, SIGINT);
    EXPECT_EQ(r.signal, 0) << "the process ends itself, after putting the card back to idle";
    // 130 is 128 + 2, the shell's convention for an end by SIGINT, here returned by the process
    // itself.
    EXPECT_EQ(r.code, 130);

    // The bench outlives the process that used it, so the state the card was left in can be read
    // by a second program.
    const test::Result shown = test::run_program(test::program_path("kfl14-sim"), {"show", bench()}, work());
    ASSERT_EQ(shown.code, 0) << shown.err;
    // The newlines on both sides make the search match a whole line, so a longer value such as
    // 0x04 is not taken for 0x0.
    EXPECT_NE(shown.out.find("\ncard.mode 0x0\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\ncard.control 0x4\n"), std::string::npos) << shown.out;
    const std::string text = slurp(trace);
    const std::string last = "out 0x037a 0x04\n";
    // Compares only the tail of the trace. The std::min keeps the start position inside the text
    // when it is shorter than the 16 characters of the expected line; compare() would otherwise
    // throw.
    EXPECT_EQ(text.compare(text.size() - std::min(text.size(), last.size()), last.size(), last), 0);
    // The trace holds more than a megabyte by now, so it is not left lying in the directory.
    fs::remove(trace);
}

}  // namespace
