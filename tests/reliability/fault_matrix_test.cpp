// The fault matrix: the real kfl14 binary on simulated benches set to each
// fault, on a disk that fills, with a file that shrinks under it and with
// a second run on a busy bench. Each row states the messages, the exit code
// and what must be left intact: files byte for byte, rom.bin, sram.bin and
// the bench itself (no hardware misuse, and a next run that still works).

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/bench_path.h"
#include "tests/support/dump_lines.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/support/program_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test::banner;
const std::string& report = test::found_at_port1;
using test::header_64k;
const std::string header_128k =
    "checking rom information...\n"
    "Game Name = KFL14 TEST\n"
    "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n"
    "Rom size(2) = 1MBit = 128kB = 8 banks\n"
    "Ram size(3) = 256kBit = 32kB = 4 banks\n";
const std::string write_head = "file length= 65536\nerase ok\nGame Name = KFL14 TEST\n";
const std::string win_write_head = "file length= 65536\nGame Name = KFL14 TEST\n";
const std::string lost_card =
    "kfl14: the card stopped answering on port 0x378 (EPP time-out): check the cable and "
    "the card's power, then run the command again\n";
const std::string lost_card_spp =
    "kfl14: the card stopped answering on port 0x378 (its address registers no longer read back): check "
    "the cable and the card's power, then run the command again\n";

// Text as a regular expression that matches exactly that text.
std::string L(const std::string& text)
{
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
const std::string hex = "[0-9a-f]+";

// A step that prepares files: "mkrom ..." (a kfl14-sim command run in
// work/), "random FILE BYTES SEED" (in work/), "copy FROM TO" or
// "poke FILE OFFSET VALUE" with paths below the case's directory.
using Step = std::vector<std::string>;

// What must hold of the files afterwards; paths are below the case's
// directory ("work/game.gb", "bench/rom.bin").
struct Check {
    enum Kind { same, range, unchanged, size, filled, absent } kind;
    std::string a;
    std::string b = {};
    uint64_t n = 0;
    uint64_t a_at = 0;
    uint64_t b_at = 0;
    uint8_t value = 0;
};
Check same(std::string a, std::string b) { return {Check::same, std::move(a), std::move(b)}; }
// Bytes [a_at, a_at + n) of a equal bytes [b_at, b_at + n) of b.
Check range(std::string a, uint64_t a_at, std::string b, uint64_t b_at, uint64_t n)
{
    return {Check::range, std::move(a), std::move(b), n, a_at, b_at};
}
Check unchanged(std::string a) { return {Check::unchanged, std::move(a)}; }
Check size_is(std::string a, uint64_t n) { return {Check::size, std::move(a), {}, n}; }
// Bytes [at, at + n) of a all hold value.
Check filled(std::string a, uint64_t at, uint64_t n, uint8_t value)
{
    return {Check::filled, std::move(a), {}, n, at, 0, value};
}
Check absent(std::string a) { return {Check::absent, std::move(a)}; }

// How the run is made.
struct Mode {
    enum Kind { plain, disk_full, shrink, busy_bench } kind = plain;
    uint64_t limit = 0;                    // disk_full: the file-size limit in bytes
    Check until = {Check::same, ""};       // shrink: once this range check holds ...
    std::string file = {};                 // ... this file (below work/) ...
    uint64_t to = 0;                       // ... is truncated to this size
    std::vector<std::string> second = {};  // busy_bench: the run made while the first holds the bench
    int second_code = 1;                   // ... its exit code,
    std::string second_out = {};           // ... its whole standard output
    std::string second_err = {};           // ... and a part of its one line on standard error ("": none)
};
Mode disk_full(uint64_t limit) { return {Mode::disk_full, limit}; }
Mode shrink(Check until, std::string file, uint64_t to)
{
    return {Mode::shrink, 0, std::move(until), std::move(file), to};
}
Mode busy_bench(std::vector<std::string> second, int code = 1, std::string out = "",
                std::string err = "is in use by another run")
{
    return {Mode::busy_bench, 0, {Check::same, ""}, {}, 0, std::move(second), code, std::move(out),
            std::move(err)};
}

// A run after the case's run, on the same bench: the bench still serves.
struct Next {
    std::vector<std::string> args;
    std::string out;  // regular expression for standard output after the banner and the card report
    int code;
};

struct Case {
    const char* name;
    std::vector<Step> setup = {};         // before the bench is made
    std::vector<std::string> bench = {};  // options of "kfl14-sim new"
    std::vector<Step> after_bench = {};   // after the bench is made
    std::vector<std::string> args = {};
    std::string out;  // regular expression for standard output after the banner and the card report
    int code;
    std::vector<Check> checks = {};
    Mode mode = {};
    std::vector<std::string> env = {};
    std::vector<Next> next = {};
    bool lost = false;     // ends with the lost-card line on standard error
    std::string err = {};  // otherwise: a regular expression for standard error
    std::vector<e2e::Path> paths = e2e::every_path;
    std::vector<std::string> chips = e2e::every_chip;
};

// A row on one path to the bench's ports and one port chip.
struct Run {
    Case c;
    e2e::Path path;
    std::string chip;
};

// The reasons on standard error.
std::string cannot_write(const std::string& file)
{
    return L(
        "kfl14: cannot write " + file +
        ": File too large: the file-size limit (ulimit -f) or the file system's is reached; raise it, or name "
        "a file on another disk\n");
}
std::string ended_early(const std::string& file, unsigned block)
{
    return L(
        "kfl14: " + file + " ended before a " + std::to_string(block) +
        "-byte block was read whole: it changed while it was read; let no other program change it and run "
        "again\n");
}
std::string unsteady(const std::string& count, unsigned banks)
{
    return "kfl14: " + count +
           L(" of the " + std::to_string(banks) +
             " banks read differently twice (each X): they were saved as first read; clean the "
             "cartridge's contacts and back it up again\n");
}

const Step image_64k = {"mkrom", "game.gb", "--size", "64K", "--type", "0x1B", "--ram", "3"};
const Step image_128k = {"mkrom", "game.gb", "--size", "128K", "--type", "0x1B", "--ram", "3"};
const Step save_32k = {"random", "save.sav", "32768", "7"};
const Step save_128k = {"random", "save.sav", "131072", "8"};
const Step sram_128k = {"random", "sram.img", "131072", "10"};
const Step sram_in = {"copy", "work/sram.img", "bench/sram.bin"};

const Next id_mx16 = {{"-i"}, L(test::macronix_codes), 0};
const Next id_win4 = {{"-i"}, L(test::winbond_codes), 0};

std::vector<Case> cases()
{
    std::vector<Case> c;
    const std::vector<std::string> mx16 = {"--flash", "mx16"};
    const std::vector<std::string> win4 = {"--flash", "win4", "--sram", "32K"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // Programming. Unit 260 of the Macronix chip is half page 4 of bank 2;
    // unit 130 of the Winbond chip is page 2 of bank 2.
    c.push_back({.name = "mx16_page_needs_retries",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--bad-page", "260", "--bad-page-attempts", "2"}),
                 .args = {"-l", "game.gb"},
                 .out = L(write_head + "wvwvwvwvwrite cart ok\nvvvvverify cart ok\n"),
                 .code = 0,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 65536)}});
    c.push_back({.name = "mx16_page_never_programs",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--bad-page", "260", "--bad-page-attempts", "-1"}),
                 .args = {"-l", "game.gb"},
                 .out = L(write_head + "wvwvwretry write error!!!\nwrite cart error at bank=2\n"),
                 .code = 255,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 32768),
                            filled("bench/rom.bin", 0x8000 + 0x280, 0x200000 - 0x8280, 0xFF)},
                 .next = {id_mx16}});
    c.push_back({.name = "win4_page_needs_retries",
                 .setup = {image_64k},
                 .bench = with(win4, {"--bad-page", "130", "--bad-page-attempts", "15"}),
                 .args = {"-l", "game.gb"},
                 .out = L(win_write_head + "wvwvwvwvwrite cart ok\nvvvvverify cart ok\n"),
                 .code = 0,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 65536)}});
    c.push_back({.name = "win4_page_never_programs",
                 .setup = {image_64k},
                 .bench = with(win4, {"--bad-page", "130", "--bad-page-attempts", "-1"}),
                 .args = {"-l", "game.gb"},
                 .out = L(win_write_head + "wvwvwretry write error!!!\a\nwrite cart error at bank=2\n"),
                 .code = 255,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 32768),
                            filled("bench/rom.bin", 0x8300, 0x80000 - 0x8300, 0xFF)},
                 .next = {id_win4}});
    c.push_back(
        {.name = "mx16_status_program_failure",
         .setup = {image_64k},
         .bench = with(mx16, {"--mx-program-fail"}),
         .args = {"-l", "game.gb"},
         .out = L(write_head + "wFail in program!!!\a\nwrite error !!!\nwrite cart error at bank=0\n"),
         .code = 255,
         .checks = {unchanged("work/game.gb")}});
    c.push_back({.name = "mx16_status_erase_failure_on_erase",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--mx-erase-fail"}),
                 .args = {"-e"},
                 .out = L("Fail in erase!!!\a\nerase error!!!\a\n"),
                 .code = 255,
                 .checks = {unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    c.push_back({.name = "mx16_status_erase_failure_on_write",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--mx-erase-fail"}),
                 .args = {"-l", "game.gb"},
                 .out = L("file length= 65536\nFail in erase!!!\a\nerase error!!!\a\n"),
                 .code = 255,
                 .checks = {unchanged("work/game.gb"), filled("bench/rom.bin", 0, 0x200000, 0xFF)}});
    // Both bounded waits end: the Winbond toggle-bit poll after 134,217,728
    // reads, the Macronix status wait after 134,217,727.
    // The chip stays busy from run to run, so the next run finds no flash.
    const Next still_busy = {{"-i"}, L("Flash memory not present!!!\a\n"), 1};
    // 134 million polls: on one chip only.
    c.push_back({.name = "win4_busy_forever_erase",
                 .bench = with(win4, {"--busy-forever"}),
                 .args = {"-e"},
                 .out = L("erase error!!!\n"),
                 .code = 255,
                 .next = {still_busy}});
    c.back().chips = {"ecp-epp"};
    c.push_back({.name = "mx16_busy_forever_erase",
                 .bench = with(mx16, {"--busy-forever"}),
                 .args = {"-e"},
                 .out = L("Fail in status wait!!!\a\nerase error!!!\a\n"),
                 .code = 255,
                 .next = {still_busy}});
    c.back().chips = {"ecp-epp"};
    // Flash whose first bytes are the Winbond codes 0xDA 0x46, as an image
    // beginning with them leaves it. The Macronix chip ignores the Winbond
    // identification entry and shows them from its array; it is still
    // told from a Winbond chip, and can still be erased and rewritten.
    const std::vector<Step> winbond_codes_in_array = {{"poke", "bench/rom.bin", "0", "0xDA"},
                                                      {"poke", "bench/rom.bin", "1", "0x46"}};
    c.push_back({.name = "mx16_array_holding_winbond_codes",
                 .bench = mx16,
                 .after_bench = winbond_codes_in_array,
                 .args = {"-e"},
                 .out = L("erase ok\n"),
                 .code = 0,
                 .checks = {filled("bench/rom.bin", 0, 0x200000, 0xFF)},
                 .next = {id_mx16}});
    c.push_back({.name = "win4_array_holding_winbond_codes",
                 .setup = {image_64k},
                 .bench = win4,
                 .after_bench = winbond_codes_in_array,
                 .args = {"-l", "game.gb"},
                 .out = L(win_write_head + "wvwvwvwvwrite cart ok\nvvvvverify cart ok\n"),
                 .code = 0,
                 .checks = {range("bench/rom.bin", 0, "work/game.gb", 0, 65536)},
                 .next = {id_win4}});
    // A Winbond chip that answers 0xDA but not 0x46 is no flash chip at all;
    // the reason shows what it answered.
    c.push_back({.name = "win4_da_without_46",
                 .bench = with(win4, {"--da-without-46"}),
                 .args = {"-i"},
                 .out = L("Flash memory not present!!!\a\n"),
                 .code = 1});
    c.back().err =
        "kfl14: the cartridge showed da [0-9a-f]{2} to the Winbond identification and da to the "
        "Macronix one, not the codes of a flash chip \\(da 46 or c2 f1\\): .*\n";

    // Reading. The first read of the flaky byte is right, the second wrong.
    c.push_back({.name = "flaky_rom_byte_backup",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--flaky-rom-byte", "0x4005"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_64k + "rv.rv error at 4005!\a\nX.rv.rv.Backup Rom success\n"),
                 .code = 0,
                 .checks = {same("work/back.gb", "work/game.gb")}});
    c.back().err = unsteady("1", 4) + test::hash_line_pattern("back.gb");
    // Read again, the byte never settles: no two of the five reads in a row
    // agree, three are right, and the majority saves them.
    c.push_back({.name = "flaky_rom_byte_backup_reread",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--flaky-rom-byte", "0x4005"}),
                 .args = {"-b", "back.gb", "--reread", "3"},
                 .out = L(header_64k + "rv.rv error at 4005!\a\nX.rv.rv.Backup Rom success\n"),
                 .code = 0,
                 .checks = {same("work/back.gb", "work/game.gb")}});
    c.back().err =
        L("kfl14: bank 0x01 is unstable: no two of its 5 reads in a row agreed; saved each byte as "
          "most reads gave it; 1 bytes flipped (0x04005), data bits D0\n"
          "kfl14: 1 of the 4 banks stayed unstable after 3 more reads each: clean the cartridge's "
          "contacts (the data lines named) and back it up again\n") +
        test::hash_line_pattern("back.gb");

    // SRAM. Without RAM the window reads 0xFF and takes no writes.
    const std::vector<std::string> no_ram = {"--flash", "none", "--rom", "game.gb", "--sram", "0"};
    c.push_back({.name = "no_sram_save",
                 .setup = {image_64k},
                 .bench = no_ram,
                 .args = {"-bsa", "s.sav"},
                 .out = L(".sram 256kbits saved\n"),
                 .code = 0,
                 .checks = {size_is("work/s.sav", 32768), filled("work/s.sav", 0, 32768, 0xFF)}});
    c.push_back({.name = "no_sram_load",
                 .setup = {image_64k, save_32k},
                 .bench = no_ram,
                 .args = {"-lsa", "save.sav"},
                 .out = L("file length= 32768\n.write sram 256kbits ok\n"),
                 .code = 0,
                 .checks = {unchanged("work/save.sav")}});
    c.push_back({.name = "no_sram_test",
                 .bench = {"--flash", "win4", "--sram", "0"},
                 .args = {"-tsf"},
                 .out = L("256k sram pattern written\nsram verify error!\a\n"),
                 .code = 255});
    c.push_back({.name = "sram_bank_stuck_test",
                 .bench = with(mx16, {"--sram-bank-stuck"}),
                 .args = {"-tsf"},
                 .out = L("1M sram pattern written\nsram verify error!\a\n"),
                 .code = 255});
    // A 32 KB SRAM on the 16-Mbit cartridge: banks 4 to 15 alias banks 0 to 3.
    c.push_back({.name = "sram_32k_aliased_on_mx16",
                 .bench = with(mx16, {"--sram", "32K"}),
                 .args = {"-tsf"},
                 .out = L("1M sram pattern written\nsram verify error!\a\n"),
                 .code = 255});
    // The stuck bank register is beyond what the transfers can see: the
    // last bank written is what bank 0 holds.
    c.push_back(
        {.name = "sram_bank_stuck_load",
         .setup = {image_64k, save_32k},
         .bench = {"--flash", "none", "--rom", "game.gb", "--sram", "32K", "--sram-bank-stuck"},
         .args = {"-lsa", "save.sav"},
         .out = L("file length= 32768\n.write sram 256kbits ok\n"),
         .code = 0,
         .checks = {unchanged("work/save.sav"), range("bench/sram.bin", 0, "work/save.sav", 24576, 8192),
                    filled("bench/sram.bin", 8192, 24576, 0x00)}});

    // The card stops answering part-way. In EPP mode the port reports the
    // time-out: the command ends at the end of the page, with the card sent
    // to idle, and nothing it printed reports data that never came. A backup
    // or save cut off so leaves no file.
    const auto lost = [&c] {
        c.back().lost = true;
        c.back().chips = e2e::epp_chips;
    };
    c.push_back({.name = "card_gone_during_write_mx16",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--card-dies-after", "200000"}),
                 .args = {"-l", "game.gb"},
                 .out = L(write_head) + "[wv]*",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 16384)},
                 .next = {id_mx16}});
    lost();
    c.push_back({.name = "card_gone_during_write_win4",
                 .setup = {image_64k},
                 .bench = with(win4, {"--card-dies-after", "200000"}),
                 .args = {"-l", "game.gb"},
                 .out = L(win_write_head) + "[wv]*",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 16384)},
                 .next = {id_win4}});
    lost();
    c.push_back({.name = "card_gone_during_backup",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "60000"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_64k) + "rv\\.rv?",
                 .code = 1,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost();
    // The further reads change nothing of a card that stops answering.
    c.push_back({.name = "card_gone_during_backup_reread",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "60000"}),
                 .args = {"-b", "back.gb", "--reread", "4"},
                 .out = L(header_64k) + "rv\\.rv?",
                 .code = 1,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost();
    c.push_back({.name = "card_gone_during_header",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "1400"}),
                 .args = {"-b", "back.gb"},
                 .out = "",
                 .code = 1,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost();
    c.push_back({.name = "card_gone_during_sram_load",
                 .setup = {save_128k, sram_128k},
                 .bench = with(mx16, {"--card-dies-after", "20000"}),
                 .after_bench = {sram_in},
                 .args = {"-lsa", "save.sav"},
                 .out = L("file length= 131072\n") + "\\.?",
                 .code = 1,
                 .checks = {unchanged("work/save.sav"), range("bench/sram.bin", 0, "work/save.sav", 0, 4096),
                            range("bench/sram.bin", 65536, "work/sram.img", 65536, 65536)},
                 .next = {id_mx16}});
    lost();
    c.push_back({.name = "card_gone_during_sram_save",
                 .setup = {sram_128k},
                 .bench = with(mx16, {"--card-dies-after", "40000"}),
                 .after_bench = {sram_in},
                 .args = {"-bsa", "s.sav"},
                 .out = "\\.",
                 .code = 1,
                 .checks = {absent("work/s.sav"), unchanged("bench/sram.bin")},
                 .next = {id_mx16}});
    lost();
    c.push_back({.name = "card_gone_during_verify",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "30000"}),
                 .args = {"-v", "game.gb"},
                 .out = L("file length= 65536\nGame Name = KFL14 TEST\n") + "v+",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost();
    // SPP mode has no handshake: a card that has gone reads 0xFF, like an
    // erased chip. The card's register test at the end of every bank, of
    // the header read, of an erase and of the flash detection tells the two
    // apart: the command ends there, as a time-out ends it in EPP mode, and
    // an older file under the name stays as it was. One row per command.
    const Step old_backup_spp = {"random", "back.gb", "40000", "13"};
    const Step old_save_spp = {"random", "s.sav", "131072", "14"};
    const auto lost_spp = [&c] {
        c.back().err = L(lost_card_spp);
        c.back().chips = {"spp"};
    };
    c.push_back({.name = "card_gone_in_spp_mode_during_write_mx16",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--card-dies-after", "800000"}),
                 .args = {"-l", "game.gb"},
                 .out = L(write_head) + "[wv]*",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 16384)},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_write_win4",
                 .setup = {image_64k},
                 .bench = with(win4, {"--card-dies-after", "700000"}),
                 .args = {"-l", "game.gb"},
                 .out = L(win_write_head) + "[wv]*",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 16384)},
                 .next = {id_win4}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_verify",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "200000"}),
                 .args = {"-v", "game.gb"},
                 .out = L("file length= 65536\nGame Name = KFL14 TEST\n") + "v+",
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_during_backup_in_spp_mode",
                 .setup = {image_64k, old_backup_spp},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "400000"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_64k) + "(rv\\.)*rv?",
                 .code = 1,
                 .checks = {unchanged("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_whole_chip_backup",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "10000000"}),
                 .args = {"-ba", "back.gb"},
                 .out = L(header_64k) + "(rv\\.)*rv?",
                 .code = 1,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_header",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "2900"}),
                 .args = {"-b", "back.gb"},
                 .out = "",
                 .code = 1,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_sram_save",
                 .setup = {sram_128k, old_save_spp},
                 .bench = with(mx16, {"--card-dies-after", "400000"}),
                 .after_bench = {sram_in},
                 .args = {"-bsa", "s.sav"},
                 .out = "\\.*",
                 .code = 1,
                 .checks = {unchanged("work/s.sav"), unchanged("bench/sram.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_sram_bank_save",
                 .setup = {sram_128k},
                 .bench = with(mx16, {"--card-dies-after", "30000"}),
                 .after_bench = {sram_in},
                 .args = {"-bs3", "s.sav"},
                 .out = "",
                 .code = 1,
                 .checks = {absent("work/s.sav"), unchanged("bench/sram.bin")},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_sram_load",
                 .setup = {save_128k, sram_128k},
                 .bench = with(mx16, {"--card-dies-after", "200000"}),
                 .after_bench = {sram_in},
                 .args = {"-lsa", "save.sav"},
                 .out = L("file length= 131072\n") + "\\.*",
                 .code = 1,
                 .checks = {unchanged("work/save.sav"), range("bench/sram.bin", 0, "work/save.sav", 0, 8192),
                            range("bench/sram.bin", 65536, "work/sram.img", 65536, 65536)},
                 .next = {id_mx16}});
    lost_spp();
    c.push_back(
        {.name = "card_gone_in_spp_mode_during_sram_bank_load",
         .setup = {{"random", "bank.sav", "8192", "15"}, sram_128k},
         .bench = with(mx16, {"--card-dies-after", "15000"}),
         .after_bench = {sram_in},
         .args = {"-ls3", "bank.sav"},
         .out = L("file length= 8192\n"),
         .code = 1,
         .checks = {unchanged("work/bank.sav"), range("bench/sram.bin", 0, "work/sram.img", 0, 3 * 8192)},
         .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_erase_mx16",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--rom", "game.gb", "--card-dies-after", "2700"}),
                 .args = {"-e"},
                 .out = "",
                 .code = 1,
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_erase_win4",
                 .setup = {image_64k},
                 .bench = with(win4, {"--rom", "game.gb", "--card-dies-after", "2100"}),
                 .args = {"-e"},
                 .out = "",
                 .code = 1,
                 .next = {id_win4}});
    lost_spp();
    c.push_back({
        .name = "card_gone_in_spp_mode_during_flash_detection",
        .bench = with(mx16, {"--card-dies-after", "1500"}),
        .args = {"-i"},
        .out = "",
        .code = 1,
    });
    lost_spp();
    c.push_back({
        .name = "card_gone_in_spp_mode_during_sram_verify",
        .bench = with(mx16, {"--card-dies-after", "2000"}),
        .args = {"-ts"},
        .out = "",
        .code = 1,
    });
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_sram_test",
                 .bench = with(mx16, {"--card-dies-after", "600000"}),
                 .args = {"-tsf"},
                 .out = L("1M sram pattern written\n"),
                 .code = 1,
                 .next = {id_mx16}});
    lost_spp();
    c.push_back({.name = "card_gone_in_spp_mode_during_test_all",
                 .setup = {image_64k},
                 .bench = with(mx16, {"--card-dies-after", "2000000"}),
                 .args = {"-ta", "game.gb"},
                 .out = L(write_head + "wvwvwvwvwrite cart ok\nvvvvverify cart ok\n"),
                 .code = 1,
                 .checks = {unchanged("work/game.gb"), range("bench/rom.bin", 0, "work/game.gb", 0, 65536)},
                 .next = {id_mx16}});
    lost_spp();

    // A card that does not drive nWait: every EPP cycle ends in a time-out,
    // which so tells nothing (one line says so); the register test finds the
    // card gone as in SPP mode.
    c.push_back({.name = "card_gone_without_an_epp_handshake",
                 .setup = {image_64k, old_backup_spp},
                 .bench = with(
                     mx16, {"--rom", "game.gb", "--card-epp-handshake", "no", "--card-dies-after", "60000"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_64k) + "(rv\\.)*rv?",
                 .code = 1,
                 .checks = {unchanged("work/back.gb"), unchanged("bench/rom.bin")}});
    c.back().err =
        "(" +
        L("kfl14: the card on port 0x378 ends every EPP cycle in the port's time-out (it does not drive "
          "nWait), so its time-outs cannot tell if it stops answering: kfl14 tests its address "
          "registers after each bank instead; should a command report wrong data, check the cable and "
          "the card's power\n") +
        ")?" + L(lost_card_spp);
    c.back().chips = {"epp"};
    // Through ppdev the kernel's handshake never ends an EPP cycle: the probe
    // settles on SPP mode.
    c.back().paths = {e2e::Path::direct, e2e::Path::raw};

    // A disk that fills: the file-size limit cuts the write that reaches it.
    // A backup is written beside its name and takes it only when whole: a
    // failed one leaves no file, or the one that was there before.
    const Step old_backup = {"random", "back.gb", "40000", "11"};
    const Step old_save = {"random", "s.sav", "131072", "12"};
    c.push_back({.name = "disk_full_during_backup",
                 .setup = {image_128k},
                 .bench = with(mx16, {"--rom", "game.gb"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_128k + "rv.rv.rv.rv.rv.rvBackup Error!!!\a\n"),
                 .code = 255,
                 .checks = {absent("work/back.gb"), unchanged("bench/rom.bin")},
                 .mode = disk_full(5 * 16384 + 100),
                 .next = {id_mx16}});
    c.back().err = cannot_write("back.gb");
    c.push_back({.name = "disk_full_during_backup_over_an_older_one",
                 .setup = {image_128k, old_backup},
                 .bench = with(mx16, {"--rom", "game.gb"}),
                 .args = {"-b", "back.gb"},
                 .out = L(header_128k + "rv.rv.rv.rv.rv.rvBackup Error!!!\a\n"),
                 .code = 255,
                 .checks = {unchanged("work/back.gb"), unchanged("bench/rom.bin")},
                 .mode = disk_full(5 * 16384 + 100),
                 .next = {id_mx16}});
    c.back().err = cannot_write("back.gb");
    c.push_back({.name = "disk_full_during_sram_save",
                 .setup = {sram_128k, old_save},
                 .bench = mx16,
                 .after_bench = {sram_in},
                 .args = {"-bsa", "s.sav"},
                 .out = L(".write file error\a\n"),
                 .code = 255,
                 .checks = {unchanged("work/s.sav"), unchanged("bench/sram.bin")},
                 .mode = disk_full(32768 + 100),
                 .next = {id_mx16}});
    c.back().err = cannot_write("s.sav");
    c.push_back({.name = "disk_full_during_sram_bank_save",
                 .setup = {sram_128k},
                 .bench = mx16,
                 .after_bench = {sram_in},
                 .args = {"-bs3", "s.sav"},
                 .out = L("write file 64kbits error\a\n"),
                 .code = 255,
                 .checks = {absent("work/s.sav"), unchanged("bench/sram.bin")},
                 .mode = disk_full(4096),
                 .next = {id_mx16}});
    c.back().err = cannot_write("s.sav");

    // A file that shrinks while it is being read: slowed down by pacing,
    // the image is cut once bank 0 has reached the flash, so the read of
    // bank 1 comes up short.
    // Paced runs are slow; in SPP mode, with several port accesses per
    // byte, only slower, so they run on the chips with EPP.
    const std::vector<std::string> paced = {"KFL14_PACE_NS=20000"};
    c.push_back({.name = "image_shrinks_during_write",
                 .setup = {image_64k},
                 .bench = mx16,
                 .args = {"-l", "game.gb"},
                 .out = L(write_head + "wvread error!!!\a\nload file error\n"),
                 .code = 255,
                 .checks = {size_is("work/game.gb", 16384 + 8192),
                            range("bench/rom.bin", 0, "work/game.gb", 0, 16384),
                            filled("bench/rom.bin", 16384, 0x200000 - 16384, 0xFF)},
                 .mode = shrink(range("bench/rom.bin", 0, "work/game.gb", 0, 128), "game.gb", 16384 + 8192),
                 .env = paced,
                 .next = {id_mx16}});
    c.back().err = ended_early("game.gb", 16384);
    c.back().chips = e2e::epp_chips;
    c.push_back(
        {.name = "save_shrinks_during_sram_load",
         .setup = {save_128k, sram_128k},
         .bench = mx16,
         .after_bench = {sram_in},
         .args = {"-lsa", "save.sav"},
         .out = L("file length= 131072\n.read error!!!\a\nload file error\n"),
         .code = 255,
         .checks = {size_is("work/save.sav", 32768 + 8192),
                    range("bench/sram.bin", 0, "work/save.sav", 0, 32768),
                    range("bench/sram.bin", 32768, "work/sram.img", 32768, 98304)},
         .mode = shrink(range("bench/sram.bin", 0, "work/save.sav", 0, 256), "save.sav", 32768 + 8192),
         .env = paced,
         .next = {id_mx16}});
    c.back().err = ended_early("save.sav", 32768);
    c.back().chips = e2e::epp_chips;

    // Two runs on one bench: the second finds it in use and changes nothing,
    // though a lock file is deleted first (the lock is the directory's); the
    // first runs to its end. "-c" needs no card: it runs beside the first.
    const std::vector<Check> busy_checks = {same("work/s.sav", "work/sram.img"), unchanged("bench/rom.bin"),
                                            unchanged("bench/sram.bin"), unchanged("bench/config.toml")};
    c.push_back({.name = "second_run_on_a_busy_bench",
                 .setup = {image_64k, sram_128k},
                 .bench = with(mx16, {"--rom", "game.gb"}),
                 .after_bench = {sram_in},
                 .args = {"-bsa", "s.sav"},
                 .out = L("....sram 1Mbits saved\n"),
                 .code = 0,
                 .checks = busy_checks,
                 .mode = busy_bench({"-e"}, 1, banner),
                 .env = paced,
                 .next = {id_mx16}});
    c.back().chips = e2e::epp_chips;
    c.push_back({.name = "check_beside_a_run_on_the_bench",
                 .setup = {image_64k, sram_128k},
                 .bench = with(mx16, {"--rom", "game.gb"}),
                 .after_bench = {sram_in},
                 .args = {"-bsa", "s.sav"},
                 .out = L("....sram 1Mbits saved\n"),
                 .code = 0,
                 .checks = busy_checks,
                 .mode = busy_bench({"-c", "game.gb"}, 0, banner + "file length= 65536\n" + header_64k,
                                    "kfl14: game.gb: 65536 bytes, CRC32 "),
                 .env = paced,
                 .next = {id_mx16}});
    c.back().chips = e2e::epp_chips;
    return c;
}

std::vector<Run> runs()
{
    std::vector<Run> all;
    for (const Case& c : cases())
        for (e2e::Path path : c.paths)
            for (const std::string& chip : c.chips) all.push_back({c, path, chip});
    return all;
}

void PrintTo(const Run& r, std::ostream* os) { *os << r.c.name << e2e::dims_name(r.path, r.chip); }

std::string slurp(const std::string& path) { return test::read_text(path); }

class FaultMatrix : public testing::TestWithParam<Run> {
protected:
    void SetUp() override
    {
        root_.keep_after_failure();
        fs::create_directories(path("work"));
    }

    std::string path(const std::string& below) const { return root_ / below; }

    test::Result run(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& capture)
    {
        fs::create_directories(path(capture));
        return test::run_program(program, args, path("work"), env, path(capture));
    }
    void sim_tool(const std::vector<std::string>& args)
    {
        const test::Result r = run(test::program_path("kfl14-sim"), args, {}, "tool");
        ASSERT_EQ(r.code, 0) << "kfl14-sim failed: " << r.err;
    }
    void prepare(const Step& step)
    {
        if (step[0] == "random") {
            test::write_bytes(
                path("work/" + step[1]),
                test::random_bytes(std::stoul(step[2]), static_cast<uint32_t>(std::stoul(step[3]))));
        } else if (step[0] == "poke") {
            ASSERT_TRUE(test::poke(path(step[1]), std::stoul(step[2], nullptr, 0),
                                   static_cast<uint8_t>(std::stoul(step[3], nullptr, 0))))
                << "poke " << step[1];
        } else if (step[0] == "copy") {
            fs::copy_file(path(step[1]), path(step[2]), fs::copy_options::overwrite_existing);
        } else {
            sim_tool(step);
        }
    }
    bool holds(const Check& check) const
    {
        const std::string a = slurp(path(check.a));
        switch (check.kind) {
        case Check::same: return fs::exists(path(check.a)) && a == slurp(path(check.b));
        case Check::range: {
            const std::string b = slurp(path(check.b));
            return check.a_at + check.n <= a.size() && check.b_at + check.n <= b.size() &&
                   a.compare(check.a_at, check.n, b, check.b_at, check.n) == 0;
        }
        case Check::unchanged: return snapshot_.count(check.a) != 0 && a == snapshot_.at(check.a);
        case Check::size: return fs::exists(path(check.a)) && a.size() == check.n;
        case Check::filled:
            return check.a_at + check.n <= a.size() &&
                   std::all_of(a.begin() + static_cast<long>(check.a_at),
                               a.begin() + static_cast<long>(check.a_at + check.n),
                               [&](char ch) { return static_cast<uint8_t>(ch) == check.value; });
        case Check::absent: return !fs::exists(path(check.a));
        }
        return false;
    }
    static std::string describe(const Check& check)
    {
        static const char* kinds[] = {"same", "range", "unchanged", "size", "filled", "absent"};
        return std::string(kinds[check.kind]) + " " + check.a + " " + check.b +
               " n=" + std::to_string(check.n) + " at=" + std::to_string(check.a_at) + "/" +
               std::to_string(check.b_at);
    }

    // True while another process holds the bench's lock, its directory's.
    bool bench_locked() const { return test::locked_elsewhere(path("bench")); }

    test::TempDir root_;
    std::map<std::string, std::string> snapshot_;
};

TEST_P(FaultMatrix, KeepsItsWord)
{
    const Case& c = GetParam().c;
    const std::vector<std::string> way = e2e::path_env(GetParam().path);
    const std::string report_line = e2e::on_chip(report, GetParam().chip);
    for (const Step& step : c.setup) ASSERT_NO_FATAL_FAILURE(prepare(step));
    std::vector<std::string> made = {"new", path("bench")};
    made.insert(made.end(), c.bench.begin(), c.bench.end());
    made.insert(made.end(), {"--port-chip", GetParam().chip});
    ASSERT_NO_FATAL_FAILURE(sim_tool(made));
    for (const Step& step : c.after_bench) ASSERT_NO_FATAL_FAILURE(prepare(step));
    for (const char* dir : {"work", "bench"})
        for (const fs::directory_entry& e : fs::directory_iterator(path(dir)))
            snapshot_[std::string(dir) + "/" + e.path().filename().string()] = slurp(e.path().string());

    std::vector<std::string> env = {"KFL14_SIM=" + path("bench")};
    env.insert(env.end(), way.begin(), way.end());
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> bench_env = {"KFL14_SIM=" + path("bench")};
    bench_env.insert(bench_env.end(), way.begin(), way.end());
    const std::string kfl14 = test::program_path("kfl14");
    test::Result r;
    test::Result second;
    bool acted = false;
    switch (c.mode.kind) {
    case Mode::plain: r = run(kfl14, c.args, env, "run"); break;
    case Mode::disk_full: {
        std::vector<std::string> args = {std::to_string(c.mode.limit), kfl14};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = run(test::program_path("fsize_limit"), args, env, "run");
        break;
    }
    case Mode::shrink: {
        fs::create_directories(path("run"));
        const auto cut = [&] {
            if (!holds(c.mode.until)) return false;
            fs::resize_file(path("work/" + c.mode.file), c.mode.to);
            acted = true;
            return true;
        };
        r = test::run_program_and_signal(kfl14, c.args, path("work"), env, path("run"), cut, 0);
        break;
    }
    case Mode::busy_bench: {
        fs::create_directories(path("run"));
        const auto meanwhile = [&] {
            if (!bench_locked()) return false;
            std::error_code gone;
            fs::remove(path("bench/lock"), gone);
            second = run(kfl14, c.mode.second, bench_env, "second");
            acted = true;
            return true;
        };
        r = test::run_program_and_signal(kfl14, c.args, path("work"), env, path("run"), meanwhile, 0);
        break;
    }
    }

    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(L(banner + report_line) + c.out))) << "standard output:\n"
                                                                                      << r.out;
    if (c.lost)
        EXPECT_EQ(r.err, lost_card);
    else
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
    if (c.mode.kind == Mode::shrink || c.mode.kind == Mode::busy_bench) {
        ASSERT_TRUE(acted) << "the run ended before the fault could be applied";
    }
    if (c.mode.kind == Mode::busy_bench) {
        EXPECT_EQ(second.code, c.mode.second_code);
        EXPECT_EQ(second.out, c.mode.second_out);
        if (c.mode.second_err.empty()) {
            EXPECT_EQ(second.err, "");
        } else {
            EXPECT_NE(second.err.find(c.mode.second_err), std::string::npos) << second.err;
            EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << second.err;
        }
    }
    for (const Check& check : c.checks) EXPECT_TRUE(holds(check)) << describe(check);
    // No file a backup was written in before it took its name is left.
    for (const fs::directory_entry& e : fs::directory_iterator(path("work")))
        EXPECT_NE(e.path().filename().string().rfind(".kfl14-", 0), 0u) << e.path();

    // The bench itself: no hardware misuse, its files of their sizes, and
    // the next run finds the card.
    EXPECT_FALSE(fs::exists(path("bench/misuse.log"))) << slurp(path("bench/misuse.log"));
    EXPECT_FALSE(bench_locked());
    EXPECT_EQ(slurp(path("bench/config.toml")), snapshot_["bench/config.toml"]);
    for (const char* file : {"bench/rom.bin", "bench/sram.bin"})
        EXPECT_EQ(fs::file_size(path(file)), snapshot_[file].size()) << file;
    for (const Next& next : c.next) {
        const test::Result again = run(kfl14, next.args, bench_env, "next");
        EXPECT_EQ(again.code, next.code);
        EXPECT_TRUE(std::regex_match(again.out, std::regex(L(banner + report_line) + next.out)))
            << "next run's standard output:\n"
            << again.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(runs()),
                         [](const testing::TestParamInfo<Run>& p) {
                             return std::string(p.param.c.name) + e2e::dims_name(p.param.path, p.param.chip);
                         });

// A run whose reader has gone ends with 128 + SIGPIPE at its first
// message, the banner, which is written out at once: before the port scan,
// so the card and its saved state are as they were, no misuse is logged and
// no file is written.
TEST_F(FaultMatrix, ReaderGoneEndsTheRunCleanly)
{
    const std::vector<std::vector<std::string>> runs = {{"-i"}, {"-E"}, {"-bsa", "s.sav"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        fs::remove_all(path("gone"));
        ASSERT_NO_FATAL_FAILURE(sim_tool({"new", path("gone"), "--flash", "win4"}));
        const std::string made = slurp(path("gone/state"));
        ASSERT_FALSE(made.empty());
        const test::Result gone = test::run_program_with_reader_gone(
            test::program_path("kfl14"), args, path("work"), {"KFL14_SIM=" + path("gone")});
        EXPECT_EQ(gone.signal, 0) << "ended by signal " << gone.signal;
        EXPECT_EQ(gone.code, 128 + SIGPIPE);
        EXPECT_EQ(slurp(path("gone/state")), made);
        EXPECT_FALSE(fs::exists(path("gone/misuse.log")));
        EXPECT_FALSE(fs::exists(path("work/s.sav")));
    }
}

}  // namespace
