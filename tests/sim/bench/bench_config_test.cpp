// config.toml: every setting survives writing and reading, and every wrong
// setting is refused with a message that names the key.
#include "sim/bench/bench_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/bench/config_check.h"
#include "sim/bench/config_keys.h"
#include "sim/bench/header_sram.h"
#include "sim/bench/text.h"
#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"

namespace {

// Checks the simulated bench's settings on their way between text and sim::Config: whole files
// through format_config and parse_config, single keys through set_config_value, combinations
// through check_config, and the helpers that read numbers, sizes and header codes. The tests share
// no state; they start from a default sim::Config or from literal text, and the table-driven ones
// change only what a row needs. Refusals are judged by words the message must contain, so
// rewording a message can fail a row. expect_same is the field-by-field comparison that the file
// and set tests rely on.
void expect_same(const sim::Config& a, const sim::Config& b)
{
    // The loop indexes both lists by a's count, so the counts have to match first. The ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.ports.size(), b.ports.size());
    for (size_t n = 0; n < a.ports.size(); ++n) {
        EXPECT_EQ(a.ports[n].base, b.ports[n].base) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].spp, b.ports[n].spp) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].epp, b.ports[n].epp) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].chip, b.ports[n].chip) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].ecp_base, b.ports[n].ecp_base) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].irq, b.ports[n].irq) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].timeout_clear, b.ports[n].timeout_clear) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].timeout_sticky, b.ports[n].timeout_sticky) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].holder, b.ports[n].holder) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].lp_busy_seconds, b.ports[n].lp_busy_seconds) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].pnp, b.ports[n].pnp) << "port " << n + 1;
        EXPECT_EQ(a.ports[n].dma, b.ports[n].dma) << "port " << n + 1;
    }
    EXPECT_EQ(a.kernel_fifo, b.kernel_fifo);
    EXPECT_EQ(a.kernel_epp_ops, b.kernel_epp_ops);
    EXPECT_EQ(a.kernel_load_probes, b.kernel_load_probes);
    EXPECT_EQ(a.ppdev_claim_sleeper, b.ppdev_claim_sleeper);
    EXPECT_EQ(a.card_port, b.card_port);
    EXPECT_EQ(a.flash, b.flash);
    EXPECT_EQ(a.mapper, b.mapper);
    EXPECT_EQ(a.rom_size, b.rom_size);
    EXPECT_EQ(a.sram_size, b.sram_size);
    EXPECT_EQ(a.program_busy_reads, b.program_busy_reads);
    EXPECT_EQ(a.erase_busy_reads, b.erase_busy_reads);
    EXPECT_EQ(a.faults.bad_page, b.faults.bad_page);
    EXPECT_EQ(a.faults.bad_page_attempts, b.faults.bad_page_attempts);
    EXPECT_EQ(a.faults.mx_program_fail, b.faults.mx_program_fail);
    EXPECT_EQ(a.faults.mx_erase_fail, b.faults.mx_erase_fail);
    EXPECT_EQ(a.faults.busy_forever, b.faults.busy_forever);
    EXPECT_EQ(a.faults.da_without_46, b.faults.da_without_46);
    EXPECT_EQ(a.faults.flaky_rom_byte, b.faults.flaky_rom_byte);
    EXPECT_EQ(a.faults.sram_bank_stuck, b.faults.sram_bank_stuck);
    EXPECT_EQ(a.faults.card_dies_after, b.faults.card_dies_after);
    EXPECT_EQ(a.faults.card_holds_nwait, b.faults.card_holds_nwait);
}

struct Sample {
    const char* name;
    // Edits a default configuration in place, so whatever it does not touch keeps its default.
    std::function<void(sim::Config&)> change;
};

// check_config has to accept the result of each sample, because the round-trip test asserts that
// before it writes anything.
std::vector<Sample> samples()
{
    return {
        {"default", [](sim::Config&) {}},
        {"every_field_changed",
         [](sim::Config& c) {
             // Filled by position, starting with base, spp, epp, chip and ecp_base; members left
             // out at the end keep their defaults. The two ports take opposite values for spp and
             // epp, so a mix-up between the tables or the two keys shows.
             c.ports = {
                 {0x278, false, true, sim::PortChip::epp, 0, true, sim::TimeoutClear::status_read, true},
                 {0x3BC, true, false, sim::PortChip::ecp_epp, 0xD000, false, sim::TimeoutClear::write_zero}};
             c.ports[0].holder = sim::Holder::lp_busy;
             c.ports[0].lp_busy_seconds = 17;
             c.ports[0].pnp = true;
             c.ports[0].dma = true;
             c.ports[1].holder = sim::Holder::lp_idle;
             c.kernel_fifo = true;
             c.kernel_epp_ops = sim::EppOps::plain;
             c.kernel_load_probes = true;
             c.ppdev_claim_sleeper = 9;
             c.card_port = 2;
             c.flash = sim::Flash::win4;
             // Has to follow the chip: with win4 the default 2 MB is refused and 512 KB accepted.
             c.rom_size = 512 * 1024;
             c.sram_size = 32 * 1024;
             c.program_busy_reads = 123456;
             // Above 2147483647, so the value is lost if it passes through a signed 32-bit number
             // on the way.
             c.erase_busy_reads = 4000000000u;
             // The last unit of this chip: 512 KB in pages of 256 bytes is 2048 pages, 0 to 2047.
             c.faults.bad_page = 2047;
             c.faults.bad_page_attempts = -3;
             c.faults.mx_program_fail = true;
             c.faults.mx_erase_fail = true;
             c.faults.busy_forever = true;
             c.faults.da_without_46 = true;
             // The last byte of the 512 KB ROM, 524288 - 1.
             c.faults.flaky_rom_byte = 524287;
             c.faults.sram_bank_stuck = true;
             // Above 4294967295, so it survives only when the whole path is 64 bits wide.
             c.faults.card_dies_after = 9000000000;
             c.faults.card_holds_nwait = true;
         }},
        {"no_ports",
         [](sim::Config& c) {
             c.ports.clear();
             // With no port left, 0 is the value that fits; the default of 1 would name a port
             // that does not exist.
             c.card_port = 0;
         }},
        {"empty_first_word",
         [](sim::Config& c) {
             // Base 0 marks an empty word that still takes its place in the table. The port at
             // 0x278 must come back as the second one, or card_port = 2 would no longer point at
             // it.
             c.ports = {{0, true, true}, {0x278, true, true}};
             c.card_port = 2;
         }},
        {"mask_rom_mbc3",
         [](sim::Config& c) {
             // Without a chip the default mapper, flash, is refused, so the mapper has to change
             // along with it.
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::mbc3;
             c.rom_size = 1024 * 1024;
             c.sram_size = 0;
         }},
    };
}

TEST(BenchConfig, EverySettingSurvivesTheFileWithAndWithoutComments)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        sim::Config config;
        s.change(config);
        std::string error;
        ASSERT_TRUE(sim::check_config(config, error)) << error;
        for (bool comments : {true, false}) {
            sim::Config read;
            // A value no valid file holds. The default sample would pass even if card_port were
            // not read at all, were it not for this wrong value that parsing has to replace.
            read.card_port = 77;
            ASSERT_TRUE(sim::parse_config(sim::format_config(config, comments), "config.toml", read, error))
                << error;
            expect_same(read, config);
        }
    }
}

// The file a bench holds is read by every later version and by its user:
// its text, comments included, stays as it is.
TEST(BenchConfig, TheFileOfADefaultBenchKeepsItsText)
{
    // A raw string, so quotes and line breaks count as they stand, down to the newline after the
    // last value. A default bench has one port, hence a [port1] table and no [port2]. A new key, a
    // changed default or a reworded help text has to be carried over here.
    const char* expected = R"(# A simulated kfl14 bench: the PC's printer ports, the Tolvar card and the
# cartridge in it. Change a key with `kfl14-sim set DIR KEY VALUE`.
# port1 and port2 are the two words of the BIOS printer-port table; a
# table left out is an empty word.

# position of the card's port in the printer-port table (1 or 2); 0: no card
card_port = 1
# flash chip: win4 (Winbond 4-Mbit, 512 KB), mx16 (Macronix 16-Mbit, 2 MB) or none (a mask ROM)
flash = 'mx16'
# flash on a flash cartridge; none, mbc1, mbc3, mbc5, camera, mbc2 or mbc7 with a mask ROM
mapper = 'flash'
# bytes of rom.bin: the flash chip's capacity, or the mask ROM's size
rom_size = 2097152
# bytes of sram.bin: 0, 2048, 8192, 32768, 65536 or 131072, no more than the mapper reaches; 512 with mbc2, its own RAM; 256 with mbc7, its own RAM
sram_size = 131072
# the kernel is built with CONFIG_PARPORT_PC_FIFO (Debian's is not): only then, and on a port with an interrupt, does it list an ECP+EPP chip with ECP
kernel_fifo = false
# the kernel's EPP operations on an ecp-epp chip: ecpepp (the ECR switched to EPP mode round each call) or plain (those of a pure EPP chip, which a 64-bit kernel can give such a chip: ppdev's EPP cycles then reach nothing)
kernel_epp_ops = 'ecpepp'
# parport_pc is loaded at the start of each run through the kernel's models: its probes (SPP, PS/2, EPP, IEEE 1284 daisy chain and device ID) reach the card first
kernel_load_probes = false
# seconds from the run's start during which another program sleeps in PPCLAIM holding ppdev's lock, so that every ppdev call waits (0: none)
ppdev_claim_sleeper = 0
# the card drives nWait in EPP cycles (false: every hardware EPP cycle ends in the port's time-out, the data moved all the same, and the kernel's software EPP handshake never ends)
card_epp_handshake = true
# reads for which a page program stays busy
program_busy_reads = 4
# reads for which a chip erase stays busy
erase_busy_reads = 16

[port1]
# base address of BIOS printer-port word 1 (0: an empty word)
base = 0x378
# software-driven cycles on data, status and control work
spp = true
# EPP is enabled in the BIOS set-up (false: the chip works as an spp chip)
epp = true
# port chip: spp (no EPP), epp (EPP registers), ecp-epp (EPP registers enabled by the ECR's mode), ps2 (no EPP, data lines that turn round) or ecp (an ECR and no EPP)
chip = 'ecp-epp'
# the chip's EPP version: 1.9 (turns the data lines round for a read cycle by itself) or 1.7 (reads only with control bit 5 set; a write with it set drives nothing)
epp_version = '1.9'
# a 32-bit access at the EPP data register reaches the card as four byte cycles (false: only base+4 is decoded; the bytes at base+5..base+7 read 0xFF and are lost when written)
epp_wide = true
# the other kernel driver on the port: none; lp-idle (lp loaded and idle: an exclusive claim is refused, a shared one granted); lp-busy (lp printing: it lets go after lp_busy_seconds); or lp (holds the port for ever)
holder = 'none'
# seconds from the run's start after which a busy lp (holder lp-busy) lets the port go
lp_busy_seconds = 5
# found through Plug and Play with one I/O range: the kernel prints no ECP base (base-addr "888 0") and knows of no ECR
pnp = false
# the port has a DMA channel: with the kernel's FIFO in use it lists DMA
dma = false
# ECP high base, the ECR at +2 (0: base + 0x400)
ecp_base = 0
# the interrupt the kernel drives the port with (ISA ports get none unless it is given to parport_pc), or none
irq = 'none'
# what clears the EPP time-out flag: read (a status read), write1 or write0 (that value written to status bit 0)
timeout_clear = 'write1'
# a set EPP time-out flag stops every EPP cycle until it is cleared
timeout_sticky = false

[faults]
# programming unit (Winbond 256-byte page, Macronix 128-byte half page; flash address / unit size) that reads back wrong; -1: none
bad_page = -1
# programming attempts on bad_page that read back wrong; negative: every attempt
bad_page_attempts = 1
# the Macronix status register reports a program failure
mx_program_fail = false
# the Macronix status register reports an erase failure
mx_erase_fail = false
# a program or erase operation, once started, never completes
busy_forever = false
# the Winbond chip answers 0xDA at address 0, but not 0x46 at address 1
da_without_46 = false
# ROM or flash byte offset that reads differently on alternate reads; -1: none
flaky_rom_byte = -1
# wrong reads of flaky_rom_byte before it reads right for good; -1: it never settles
flaky_rom_flips = -1
# the SRAM bank register never switches: every bank is bank 0
sram_bank_stuck = false
# port accesses after which the card stops answering; -1: never
card_dies_after = -1
# the card hangs with nWait low: it answers no EPP strobe, and the kernel's software EPP handshake waits its slow 40 ms for each
card_holds_nwait = false
# a data line of the cartridge's contacts stuck at a level, both ways: LINE=LEVEL (0=0 to 7=1), or none
stuck_data_line = 'none'
# an address line (0 to 15) that does not reach the cartridge, whose input then reads high; -1: none
open_address_line = -1
# no cartridge in the card: the data lines float and the card's pull-ups read 0xFF
no_cartridge = false
# two data lines of the cartridge's contacts shorted together, both reading the line driven low: LOW,HIGH (0,1 to 6,7), or none
shorted_data_lines = 'none'
)";
    // The second argument is left at its default, which writes the comments as well.
    EXPECT_EQ(sim::format_config(sim::Config{}), expected);
}

// The key table: each key once, and the choices of the flash and mapper
// keys are the rows of their tables.
TEST(BenchConfig, EveryKeyHasOneRowAndTheChoicesAreTheTables)
{
    std::set<std::string> names;
    for (const sim::ConfigKey& key : sim::config_keys()) {
        SCOPED_TRACE(key.name);
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate key is caught.
        EXPECT_TRUE(names.insert(key.name).second);
        // Compares addresses: the lookup has to hand out the table's own row, so a copy with equal
        // contents would fail.
        EXPECT_EQ(sim::config_key(key.name), &key);
        EXPECT_FALSE(key.help.empty());
        // A comment in the file ends with its line, so help text with a line break in it would
        // spill over into the settings.
        EXPECT_EQ(key.help.find('\n'), std::string::npos);
        EXPECT_TRUE(key.get && key.put);
        // Comparing the two conditions checks both directions: a choice key needs choices, and a
        // key of another kind must have none.
        EXPECT_EQ(key.kind == sim::ConfigKey::Kind::choice, !key.choices.empty());
        EXPECT_LE(key.min, key.max);
    }
    EXPECT_EQ(sim::config_key("faults.slow"), nullptr);

    // Keeps the order of the choices, so the comparisons below fail on a different order as well
    // as on a missing or extra name.
    auto names_of = [](const sim::ConfigKey& key) {
        std::vector<std::string> list;
        for (const sim::ConfigKey::Choice& c : key.choices) list.push_back(c.name);
        return list;
    };
    std::vector<std::string> flash;
    for (const sim::FlashKind& kind : sim::flash_kinds()) flash.push_back(kind.name);
    std::vector<std::string> mapper;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) mapper.push_back(kind.name);
    EXPECT_EQ(names_of(*sim::config_key("flash")), flash);
    EXPECT_EQ(names_of(*sim::config_key("mapper")), mapper);
    // The names alone are not enough: a choice stores a number, and it has to be that of the
    // enumerator in the same row of the chip table.
    for (const sim::FlashKind& kind : sim::flash_kinds())
        EXPECT_EQ(sim::config_key("flash")->choice(kind.name)->value, static_cast<int64_t>(kind.id));
    for (const sim::MapperKind& kind : sim::mapper_kinds())
        EXPECT_EQ(sim::config_key("mapper")->choice(kind.name)->value, static_cast<int64_t>(kind.id));
}

TEST(BenchConfig, KeysLeftOutKeepTheirDefaultsAndPortsLeftOutAreEmptyWords)
{
    sim::Config read;
    std::string error;
    ASSERT_TRUE(sim::parse_config("card_port = 0\n[faults]\nbusy_forever = true\n", "c", read, error))
        << error;
    sim::Config expected;
    // Ports differ from the other keys. The default configuration has one, but a file without port
    // tables describes a machine with none, so the expected list has to be emptied by hand. That
    // is also why the text sets card_port to 0.
    expected.ports.clear();
    expected.card_port = 0;
    expected.faults.busy_forever = true;
    expect_same(read, expected);
}

TEST(BenchConfig, WrongFileTextIsRefusedNamingTheKeyAndLeavesTheConfigAlone)
{
    struct Case {
        const char* text;
        // Pieces that must be found in the message, in no particular order: as a rule the key, and
        // what would have been accepted.
        std::vector<std::string> named;  // in the message
    };
    // The numeric rows sit just past a limit: 4294967296 is 2^32, one more than an unsigned 32-bit
    // count holds, and 2147483648 is 2^31, one more than a signed one. The highest base is 0xFFFB
    // because a port reaches up to base + 4, and 0xFFFB + 4 = 0xFFFF. The last two rows are not
    // valid TOML, so there the message gives the line and not a key.
    const Case cases[] = {
        {"flash = 'mx17'\n", {"flash", "win4, mx16 or none"}},
        {"mapper = 'mbc6'\n", {"mapper", "mbc7"}},
        {"flash = 16\n", {"flash", "win4, mx16 or none"}},
        {"card_port = 'one'\n", {"card_port", "a number"}},
        {"card_port = 3\n", {"card_port", "0 to 2"}},
        {"program_busy_reads = -1\n", {"program_busy_reads", "out of range"}},
        {"erase_busy_reads = 4294967296\n", {"erase_busy_reads", "out of range"}},
        {"[faults]\nbusy_forever = 1\n", {"faults.busy_forever", "true or false"}},
        {"[faults]\nbad_page_attempts = 2147483648\n", {"faults.bad_page_attempts", "out of range"}},
        {"[faults]\nslow = true\n", {"unknown key faults.slow", "faults.busy_forever"}},
        {"speed = 3\n", {"unknown key speed", "card_port"}},
        {"[port3]\nbase = 0x3BC\n", {"unknown key port3", "port1, port2"}},
        {"[port1]\nbase = 0x10000\n", {"port1.base", "0xFFFB"}},
        {"[port2]\nepp = 'no'\n", {"port2.epp", "true or false"}},
        {"[faults\nbad_page = 3\n", {"line 1"}},
        {"card_port = \n", {"line 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim::Config config;
        // Not the default of 4, so the check at the end notices both a value taken from the
        // refused text and a reset to the defaults.
        config.program_busy_reads = 99;
        std::string error;
        EXPECT_FALSE(sim::parse_config(c.text, "bench/config.toml", config, error));
        // The message has to fit on one line, even when it passes on a syntax error from the
        // parser.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find("bench/config.toml"), std::string::npos) << error;
        for (const std::string& part : c.named) EXPECT_NE(error.find(part), std::string::npos) << error;
        EXPECT_EQ(config.program_busy_reads, 99u);
    }
}

TEST(BenchConfig, SettingsThatDoNotGoTogetherAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(sim::Config&)> change;
        // A part of the message when the combination is refused.
        const char* named;  // empty: accepted
    };
    // Accepted rows stand beside refused ones to pin a limit from both sides. Unit 16383 is the
    // last on the 2 MB Macronix chip, since 2097152 / 128 = 16384, and byte 2097151 is the last of
    // its ROM.
    const Case cases[] = {
        {"mbc1_on_flash", [](sim::Config& c) { c.mapper = sim::Mapper::mbc1; }, "mapper"},
        {"flash_mapper_without_chip",
         [](sim::Config& c) {
             // Only the chip is taken away: the mapper is still flash, and that is what the
             // message has to name.
             c.flash = sim::Flash::none;
             c.rom_size = 32768;
         },
         "mapper = \"flash\""},
        {"win4_with_2m", [](sim::Config& c) { c.flash = sim::Flash::win4; }, "rom_size = 2097152"},
        {"win4_with_512k",
         [](sim::Config& c) {
             c.flash = sim::Flash::win4;
             c.rom_size = 512 * 1024;
         },
         ""},
        {"mask_rom_not_power_of_two",
         [](sim::Config& c) {
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::mbc5;
             // 49152 lies between 32768 and 65536, so it is no power of two.
             c.rom_size = 48 * 1024;
         },
         "rom_size = 49152"},
        {"mask_rom_beyond_mbc1",
         [](sim::Config& c) {
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::mbc1;
             // 4 MB is twice the 2097152 bytes that MBC1 can address, and the message has to give
             // that limit.
             c.rom_size = 4096 * 1024;
         },
         "2097152"},
        {"mbc5_8m",
         [](sim::Config& c) {
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::mbc5;
             c.rom_size = 8192 * 1024;
         },
         ""},
        {"no_mapper_64k",
         [](sim::Config& c) {
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::none;
             // Without a mapper there is no bank switching, so 32 KB is both the smallest and the
             // largest size, and the range in the message has equal ends.
             c.rom_size = 64 * 1024;
         },
         "32768 to 32768"},
        {"sram_48k", [](sim::Config& c) { c.sram_size = 48 * 1024; }, "sram_size = 49152"},
        {"sram_0", [](sim::Config& c) { c.sram_size = 0; }, ""},
        {"three_ports", [](sim::Config& c) { c.ports.assign(3, sim::Port{}); }, "at most 2"},
        {"same_base_twice",
         [](sim::Config& c) {
             c.ports = {{0x378, true, true}, {0x378, true, true}};
         },
         "overlaps"},
        {"overlapping_bases",
         [](sim::Config& c) {
             // 0x37C is base + 4 of the first port, the last address it uses.
             c.ports = {{0x378, true, true}, {0x37C, true, true}};
         },
         "overlaps"},
        {"adjacent_bases",
         [](sim::Config& c) {
             // One address further on than the overlapping case: the first port ends at 0x37C, so
             // a second one at 0x37D is accepted.
             c.ports = {{0x378, true, true}, {0x37D, true, true}};
         },
         ""},
        {"card_beyond_table", [](sim::Config& c) { c.card_port = 2; }, "card_port = 2"},
        {"card_on_empty_word",
         [](sim::Config& c) {
             // There are two entries, so card_port = 1 is within the table; it is refused because
             // base 0 makes that word empty.
             c.ports = {{0, true, true}, {0x278, true, true}};
             c.card_port = 1;
         },
         "card_port = 1"},
        {"bad_page_beyond_mx16", [](sim::Config& c) { c.faults.bad_page = 16384; }, "16383"},
        {"bad_page_last_of_mx16", [](sim::Config& c) { c.faults.bad_page = 16383; }, ""},
        {"bad_page_beyond_win4",
         [](sim::Config& c) {
             c.flash = sim::Flash::win4;
             c.rom_size = 512 * 1024;
             // One past the last page: 524288 / 256 = 2048 pages, numbered from 0.
             c.faults.bad_page = 2048;
         },
         "2047"},
        {"bad_page_without_chip",
         [](sim::Config& c) {
             c.flash = sim::Flash::none;
             c.mapper = sim::Mapper::none;
             c.rom_size = 32768;
             c.sram_size = 0;
             // Unit 0 is a real unit, as only -1 means none. The other settings form a valid mask
             // ROM, so the fault is the one thing left to refuse.
             c.faults.bad_page = 0;
         },
         "needs a flash chip"},
        {"flaky_byte_beyond_rom", [](sim::Config& c) { c.faults.flaky_rom_byte = 2097152; }, "2097151"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config config;
        c.change(config);
        std::string error;
        bool ok = sim::check_config(config, error);
        if (*c.named == '\0') {
            EXPECT_TRUE(ok) << error;
        } else {
            // An ASSERT, because an accepted configuration leaves no message for the checks below
            // to look at. It ends the whole test, so the rows after it do not run.
            ASSERT_FALSE(ok);
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
        }
    }
}

TEST(BenchConfig, SramBeyondWhatTheMapperReachesIsRefusedNamingTheLimit)
{
    constexpr uint32_t k = 1024;
    struct Case {
        sim::Mapper mapper;
        uint32_t rom_size;
        // Also compared directly with the limit in the mapper's own table, so that table and
        // check_config cannot drift apart.
        uint32_t largest;  // the largest SRAM accepted
    };
    // MBC1 appears on both sides of its limit. The chip has one two-bit register for either the
    // high ROM bank bits or the RAM bank, so a ROM above 512 KB uses it up and leaves a single 8
    // KB bank: 32 KB of SRAM is accepted with 512 KB of ROM and refused with 1024 KB.
    const Case cases[] = {
        {sim::Mapper::none, 32 * k, 8 * k},      {sim::Mapper::mbc1, 64 * k, 32 * k},
        {sim::Mapper::mbc1, 512 * k, 32 * k},    {sim::Mapper::mbc1, 1024 * k, 8 * k},
        {sim::Mapper::mbc1, 2048 * k, 8 * k},    {sim::Mapper::mbc3, 2048 * k, 64 * k},
        {sim::Mapper::mbc5, 8192 * k, 128 * k},  {sim::Mapper::camera, 1024 * k, 128 * k},
        {sim::Mapper::flash, 2048 * k, 128 * k},
    };
    for (const Case& c : cases) {
        for (uint32_t sram : {0u, 2 * k, 8 * k, 32 * k, 64 * k, 128 * k}) {
            sim::Config config;
            // The flash mapper needs a chip and the others must not have one. Otherwise
            // check_config would refuse the row for that and not for the SRAM.
            config.flash = c.mapper == sim::Mapper::flash ? sim::Flash::mx16 : sim::Flash::none;
            config.mapper = c.mapper;
            config.rom_size = c.rom_size;
            config.sram_size = sram;
            SCOPED_TRACE(std::string(sim::mapper_kind(c.mapper).name) + " rom " + std::to_string(c.rom_size) +
                         " sram " + std::to_string(sram));
            EXPECT_EQ(sim::mapper_kind(c.mapper).sram_reach(c.rom_size).limit, c.largest);
            std::string error;
            bool ok = sim::check_config(config, error);
            // With MBC1 and 1024 KB of ROM the limit is 8 KB, so 0, 2 KB and 8 KB pass here, while
            // 32 KB, 64 KB and 128 KB go on to the message checks.
            if (sram <= c.largest) {
                EXPECT_TRUE(ok) << error;
                continue;
            }
            ASSERT_FALSE(ok);
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            // For MBC1, 1024 KB of ROM and 32 KB of SRAM, the message must hold sram_size = 32768,
            // mapper = "mbc1" and the --sram option with the largest size that would work.
            for (const std::string& part :
                 {"sram_size = " + std::to_string(sram),
                  "mapper = \"" + std::string(sim::mapper_kind(c.mapper).name) + "\"",
                  "--sram " + sim::size_text(c.largest) + " or less"})
                EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
        }
    }
}

TEST(BenchConfig, SramOfAMaskRomFromTheHeaderRamCode)
{
    constexpr uint32_t k = 1024;
    struct Case {
        sim::Mapper mapper;
        uint8_t code;
        // Empty when the code gives no size, which is not the same as 0, a cartridge without SRAM.
        std::optional<uint32_t> sram;
        const char* note;  // in the note
    };
    // The codes do not rise with the size: 4 stands for 128 KB and 5 for 64 KB. The camera rows
    // give 128 KB for codes 0 and 2 alike, as the mapper decides there and the header's code does
    // not count.
    const Case cases[] = {
        {sim::Mapper::mbc5, 0, 0u, "code 0x00"},
        {sim::Mapper::mbc5, 1, 2 * k, "code 0x01"},
        {sim::Mapper::mbc1, 2, 8 * k, "code 0x02"},
        {sim::Mapper::mbc3, 3, 32 * k, "code 0x03"},
        {sim::Mapper::mbc5, 4, 128 * k, "code 0x04"},
        {sim::Mapper::mbc5, 5, 64 * k, "code 0x05"},
        {sim::Mapper::mbc5, 6, std::nullopt, "0x06"},
        {sim::Mapper::none, 0xFF, std::nullopt, "0xFF"},
        {sim::Mapper::camera, 0, 128 * k, "Pocket Camera"},
        {sim::Mapper::camera, 2, 128 * k, "Pocket Camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sim::mapper_kind(c.mapper).name) + " code " + std::to_string(c.code));
        std::string note;
        EXPECT_EQ(sim::sram_from_header(c.mapper, c.code, note), c.sram);
        // The note is checked on refused codes too, so it has to be filled in whether or not a
        // size comes back.
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
}

TEST(BenchConfig, SetTakesTheTextFormsOfEachKindOfKey)
{
    struct Case {
        const char* key;
        const char* value;
        // Checks the configuration after the value was set. An empty function stands for a
        // refusal, which the loop tells by converting it to bool.
        std::function<bool(const sim::Config&)> holds;  // nullptr: refused
    };
    // Choices are matched exactly, so MBC5 and ecp+epp are refused. port2.epp is refused because a
    // default bench has no second port to change, whereas port2.base creates one. An ecp_base of
    // 0xfffe would put the ECR, at +2, on 0x10000, beyond the 16-bit port addresses.
    const Case cases[] = {
        {"faults.mx_erase_fail", "true", [](const sim::Config& c) { return c.faults.mx_erase_fail; }},
        {"faults.mx_erase_fail", "yes", nullptr},
        {"faults.bad_page", "0x10", [](const sim::Config& c) { return c.faults.bad_page == 16; }},
        {"faults.card_dies_after", "-1", [](const sim::Config& c) { return c.faults.card_dies_after == -1; }},
        {"faults.bad_page_attempts", "-2147483649", nullptr},
        {"program_busy_reads", "4294967295",
         [](const sim::Config& c) { return c.program_busy_reads == 4294967295u; }},
        {"program_busy_reads", "4294967296", nullptr},
        {"program_busy_reads", "12x", nullptr},
        {"card_port", "0", [](const sim::Config& c) { return c.card_port == 0; }},
        {"mapper", "mbc5", [](const sim::Config& c) { return c.mapper == sim::Mapper::mbc5; }},
        {"mapper", "MBC5", nullptr},
        {"flash", "win4", [](const sim::Config& c) { return c.flash == sim::Flash::win4; }},
        {"sram_size", "8K", [](const sim::Config& c) { return c.sram_size == 8192; }},
        {"port2.base", "0x278",
         [](const sim::Config& c) {
             // Giving the missing port a base adds it with the defaults for the rest, so EPP is on
             // without having been set.
             return c.ports.size() == 2 && c.ports[1].base == 0x278 && c.ports[1].epp;
         }},
        {"port2.epp", "false", nullptr},
        {"port1.epp", "false", [](const sim::Config& c) { return !c.ports[0].epp && c.ports[0].spp; }},
        {"port1.chip", "spp", [](const sim::Config& c) { return c.ports[0].chip == sim::PortChip::spp; }},
        {"port1.chip", "ecp", [](const sim::Config& c) { return c.ports[0].chip == sim::PortChip::ecp; }},
        {"port1.chip", "ecp+epp", nullptr},
        {"port1.holder", "lp-busy",
         [](const sim::Config& c) { return c.ports[0].holder == sim::Holder::lp_busy; }},
        {"port1.holder", "lp-busy:5", nullptr},
        {"kernel_epp_ops", "plain",
         [](const sim::Config& c) { return c.kernel_epp_ops == sim::EppOps::plain; }},
        {"kernel_epp_ops", "ecp", nullptr},
        {"port1.timeout_clear", "read",
         [](const sim::Config& c) { return c.ports[0].timeout_clear == sim::TimeoutClear::status_read; }},
        {"port1.timeout_clear", "write", nullptr},
        {"port1.ecp_base", "0xd008", [](const sim::Config& c) { return c.ports[0].ecp_base == 0xD008; }},
        {"port1.ecp_base", "0xfffe", nullptr},
        {"port1.base", "0", [](const sim::Config& c) { return c.ports.empty(); }},
        {"faults.nothing", "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        sim::Config config;
        std::string error;
        bool ok = sim::set_config_value(config, c.key, c.value, error);
        if (c.holds) {
            ASSERT_TRUE(ok) << error;
            EXPECT_TRUE(c.holds(config));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.key), std::string::npos) << error;
            // A refused value must leave nothing behind: the configuration still equals a default
            // one.
            expect_same(config, sim::Config{});
        }
    }
}

TEST(BenchConfig, NumbersAndSizesAsTheCommandLineWritesThem)
{
    struct Number {
        const char* text;
        // Empty when the text is not a number as a whole; what stands before a stray character is
        // not used.
        std::optional<int64_t> value;
    };
    // The last three rows are the edges of 64 bits. The lowest value has a magnitude one greater
    // than INT64_MAX, so reading the digits as a positive int64_t and then negating would refuse
    // it or overflow.
    const Number numbers[] = {
        {"888", 888},
        {"0x378", 0x378},
        {"0X3bc", 0x3BC},
        {"-1", -1},
        {"-0x10", -16},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"- 1", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Number& n : numbers) EXPECT_EQ(sim::parse_number(n.text), n.value) << n.text;

    struct Size {
        const char* text;
        std::optional<uint32_t> value;
    };
    // K and M multiply by 1024 and 1048576 in either case, and one B may follow them but not stand
    // alone. 4095M is 4293918720 and still fits in 32 bits; 4096M is exactly 2^32 and does not.
    const Size sizes[] = {
        {"0", 0u},
        {"8192", 8192u},
        {"8K", 8192u},
        {"128k", 131072u},
        {"2M", 2097152u},
        {"0x8000", 32768u},
        {"4095M", 4095u << 20},
        {"4096M", std::nullopt},
        {"K", std::nullopt},
        {"-8K", std::nullopt},
        {"8KB", 8192u},
        {"4294967296", std::nullopt},
        {"32kb", 32768u},
        {"2MB", 2097152u},
        {"2mB", 2097152u},
        {"KB", std::nullopt},
        {"8B", std::nullopt},
        {"8KBB", std::nullopt},
        {"1MiB", std::nullopt},
        {"4095MB", 4095u << 20},
    };
    for (const Size& s : sizes) EXPECT_EQ(sim::parse_size(s.text), s.value) << s.text;
    // Without the 32-bit limit, a size too large is still read as a size.
    EXPECT_EQ(sim::parse_byte_count("4096M"), uint64_t{4096} << 20);
    EXPECT_EQ(sim::parse_byte_count("0xFFFFFFFF"), uint64_t{0xFFFFFFFF});
    // Here the multiplication is what fails: the number itself just fits in 64 bits, but 1024
    // times it is close to 2^73. The result has to be empty and not a wrapped value.
    EXPECT_EQ(sim::parse_byte_count("9223372036854775807K"), std::nullopt);
    EXPECT_EQ(sim::parse_byte_count("lots"), std::nullopt);
}

TEST(BenchConfig, MapperFromTheHeaderTypeCode)
{
    // Codes 0x04 and 0x07 lie just past the MBC1 and MBC2 codes and belong to neither, so a lookup
    // by loose ranges would fail here. 0xFF is refused although 0xFC, near it, is the camera.
    const std::pair<uint8_t, std::optional<sim::Mapper>> cases[] = {
        {0x00, sim::Mapper::none},   {0x01, sim::Mapper::mbc1}, {0x03, sim::Mapper::mbc1},
        {0x04, std::nullopt},        {0x05, sim::Mapper::mbc2}, {0x06, sim::Mapper::mbc2},
        {0x07, std::nullopt},        {0x0F, sim::Mapper::mbc3}, {0x13, sim::Mapper::mbc3},
        {0x19, sim::Mapper::mbc5},   {0x1E, sim::Mapper::mbc5}, {0x1F, sim::Mapper::camera},
        {0xFC, sim::Mapper::camera}, {0xFF, std::nullopt},
    };
    for (const auto& [type, mapper] : cases) {
        const sim::MapperKind* kind = sim::mapper_for_cart_type(type);
        // A null kind becomes an empty optional, so unknown codes go through the same comparison.
        // The code is printed as an int because a uint8_t would come out as a character.
        EXPECT_EQ(kind ? std::optional(kind->id) : std::nullopt, mapper) << int(type);
    }
}

}  // namespace

// mGBA's cartridge: a mask ROM of any mapper mGBA has, named in the file;
// the benches of the bench's own cartridge keep their text without the key.
TEST(BenchConfig, MgbasCartridgeIsAMaskRomNamedInTheFile)
{
    sim::Config config;
    config.cartridge = sim::CartridgeModel::mgba;
    config.flash = sim::Flash::none;
    config.mapper = sim::Mapper::none;  // a mapper the bench's model lacks
    config.rom_size = 1024 * 1024;      // more than a ROM without a mapper holds
    config.sram_size = 0;
    std::string error;
    ASSERT_TRUE(sim::check_config(config, error)) << error;
    // Written without comments, so a match can come only from a setting and not from help text.
    const std::string text = sim::format_config(config, false);
    EXPECT_NE(text.find("cartridge = 'mgba'\n"), std::string::npos) << text;
    sim::Config read;
    ASSERT_TRUE(sim::parse_config(text, "config.toml", read, error)) << error;
    // A default configuration does not write this key, so the value can only have come from the
    // text.
    EXPECT_EQ(read.cartridge, sim::CartridgeModel::mgba);

    // The key, not the word: the faults' keys and help (no_cartridge) hold it.
    EXPECT_EQ(sim::format_config(sim::Config{}, false).find("\ncartridge = "), std::string::npos);

    config.flash = sim::Flash::mx16;
    // Raised to 2 MB together with the chip, the size mx16 needs, so the clash with the cartridge
    // model is what remains to be refused.
    config.rom_size = 2 * 1024 * 1024;
    EXPECT_FALSE(sim::check_config(config, error));
    EXPECT_NE(error.find("cartridge = \"mgba\" does not go with flash = \"mx16\""), std::string::npos)
        << error;
    // The same configuration is used again, so the chip has to go before the size is tried;
    // otherwise the previous refusal could come first. 48 KB is 49152 bytes, not a power of two,
    // which this cartridge model refuses as well.
    config.flash = sim::Flash::none;
    config.rom_size = 48 * 1024;
    EXPECT_FALSE(sim::check_config(config, error));
    EXPECT_NE(error.find("rom_size = 49152 is not allowed with cartridge = \"mgba\""), std::string::npos)
        << error;
}
