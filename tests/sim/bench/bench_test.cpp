// A bench directory: what lasts from run to run, the lock, the refusal of
// every broken bench without changing it, and `new` and `set` that leave a
// whole bench or none.
#include "sim/bench/bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/bench/bench_config.h"
#include "sim/bench/test_rom.h"
#include "sim/hardware/mapper.h"
#include "tests/support/benches.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using test::kb;
using test::one_line;
using test::read_bytes;
using test::read_text;
using test::snapshot;
using test::TempDir;

// A flash cart with the win4 chip. An image of 512 kb plus one byte is refused for it further
// down, while the default config carries the larger mx16.
sim::Config win4_config() { return test::flash_cart(sim::Flash::win4); }

class BenchDir : public testing::Test {
protected:
    // Creates the bench at bench() and expects success. The ASSERT leaves just this helper, so a
    // test whose bench could not be made still runs on and then fails at its own first open.
    void make(const sim::Config& config = sim::Config{}, const std::vector<uint8_t>& image = {})
    {
        std::string error;
        ASSERT_TRUE(sim::create_bench(bench(), config, image, error)) << error;
    }
    // The directory does not exist until make() or the test itself creates it, which lets tests
    // for a missing or foreign target use the same path.
    std::string bench() const { return scratch_ / "bench"; }
    std::string file(const char* name) const { return bench() + "/" + name; }

    // googletest builds a new fixture object for each test, so benches of different tests never
    // share a directory.
    TempDir scratch_;
};

// Port writes that leave the card's port latches different from power-on.
void touch_latches(sim::Machine& machine)
{
    // The order is control register at base + 2, then data register at base. The 0x00 written here
    // is what control_latch(0) must still return after a reopen.
    machine.out(0x37A, 0x00);
    machine.out(0x378, 0x5A);
}

TEST_F(BenchDir, StorageAndStateLastFromRunToRun)
{
    make();
    std::string error;
    std::string fresh_state;
    std::string left_state;
    {
        // The inner scope ends this run before the files are read and the bench is opened again.
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        fresh_state = run->machine().save_state();
        ASSERT_EQ(run->rom().size(), 2048u * kb);
        ASSERT_EQ(run->sram().size(), 128u * kb);
        // The last byte of 2048 kb is at 2097152 - 1 = 0x1FFFFF. Writing both ends of the ROM, and
        // the last SRAM byte at 0x1FFFF, exposes a save that is cut short or shifted.
        run->rom()[0x1FFFFF] = 0x12;
        run->rom()[0] = 0x34;
        run->sram()[0x1FFFF] = 0x56;
        touch_latches(run->machine());
        left_state = run->machine().save_state();
        ASSERT_NE(left_state, fresh_state)
            << "the writes must change the card's state for this test to mean anything";
        ASSERT_TRUE(run->close(error)) << error;
        EXPECT_TRUE(run->close(error)) << "a second close does nothing";
    }
    // The state file must be the text of save_state() exactly, so a string compare is enough.
    EXPECT_EQ(read_text(file(sim::bench_state_file)), left_state);
    std::vector<uint8_t> rom = read_bytes(file(sim::bench_rom_file));
    ASSERT_EQ(rom.size(), 2048u * kb);
    EXPECT_EQ(rom[0x1FFFFF], 0x12);
    EXPECT_EQ(rom[0], 0x34);
    // Neither written value is 0xFF, so an otherwise erased chip holds 2097152 - 2 = 2097150 bytes
    // of 0xFF. A stray write anywhere lowers the count.
    EXPECT_EQ(std::count(rom.begin(), rom.end(), 0xFF), static_cast<long>(rom.size() - 2));

    auto next = sim::Bench::open(bench(), error);
    ASSERT_TRUE(next) << error;
    EXPECT_EQ(next->machine().save_state(), left_state);
    // Looks at the machine itself as well as its text: equal text alone would not show that the
    // latch was really loaded.
    EXPECT_EQ(next->machine().control_latch(0), 0x00);
    EXPECT_EQ(next->rom()[0x1FFFFF], 0x12);
    EXPECT_EQ(next->sram()[0x1FFFF], 0x56);
    // A byte no run has written keeps the zero that a new bench starts with.
    EXPECT_EQ(next->sram()[0], 0x00);
}

TEST_F(BenchDir, ABenchGoneOutOfScopeIsSavedAsByClose)
{
    make();
    std::string error;
    std::string left_state;
    {
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        // No close() follows. Saving is left to the end of the scope, so the text to compare with
        // is taken while the run is still alive.
        touch_latches(run->machine());
        left_state = run->machine().save_state();
    }
    EXPECT_EQ(read_text(file(sim::bench_state_file)), left_state);
}

TEST_F(BenchDir, ASecondOpenWhileInUseFailsAndChangesNothing)
{
    make();
    std::string error;
    auto first = sim::Bench::open(bench(), error);
    ASSERT_TRUE(first) << error;
    touch_latches(first->machine());
    // Taken with the first run still open, so whatever files an open bench keeps in its directory
    // count as part of what must not change.
    auto before = snapshot(bench());

    auto second = sim::Bench::open(bench(), error);
    EXPECT_FALSE(second);
    EXPECT_TRUE(one_line(error)) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    // Setting a value respects the same lock as opening. "0" is a value card_port accepts on an
    // idle default bench, so the refusal here comes from the lock and not from the value.
    EXPECT_FALSE(sim::set_bench_value(bench(), "card_port", "0", error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_EQ(snapshot(bench()), before);

    // The object `first` lives on to the end of the test, so the third open proves that close()
    // itself gives up the lock and not the destructor.
    first->close();
    auto third = sim::Bench::open(bench(), error);
    EXPECT_TRUE(third) << "the lock goes with close: " << error;
}

// One broken bench: how to break it, and what the message must name.
struct Broken {
    // Becomes part of the googletest name, which permits letters, digits and underscores but no
    // spaces or dashes.
    const char* name;
    std::function<void(const std::string& bench)> spoil;  // runs on a whole bench
    // Fragments that must all occur in the error, in any order.
    std::vector<std::string> named;
    // False when spoil has to prepare the target from nothing; the test then also skips reading
    // the config afterwards.
    bool make = true;
};

// googletest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class BrokenBench : public BenchDir, public testing::WithParamInterface<Broken> {};

TEST_P(BrokenBench, IsRefusedWithOneLineAndLeftAsItWas)
{
    const Broken& b = GetParam();
    if (b.make) {
        make();
        // One clean run first, as on any bench in use.
        std::string error;
        // The opened bench is a temporary that dies with this statement, so it is saved and
        // unlocked before spoil touches its files.
        ASSERT_TRUE(sim::Bench::open(bench(), error)) << error;
    }
    b.spoil(bench());
    // Both snapshots come after spoil, so the damage itself is the expected state. The second one
    // covers the parent directory and catches anything left beside the bench.
    auto before = snapshot(bench());
    auto scratch_before = snapshot(scratch_.path());

    std::string error;
    EXPECT_FALSE(sim::Bench::open(bench(), error));
    EXPECT_TRUE(one_line(error)) << error;
    for (const std::string& part : b.named) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_EQ(snapshot(bench()), before);
    EXPECT_EQ(snapshot(scratch_.path()), scratch_before);

    std::string read_error;
    sim::Config config;
    // Success is allowed here, since damage to rom.bin or state leaves config.toml whole. Where
    // reading does fail, the message must be a single line too.
    if (b.make && !sim::read_bench_config(bench(), config, read_error)) {
        EXPECT_TRUE(one_line(read_error)) << read_error;
    }
}

// Insists that the text was found. A changed config format would otherwise leave the bench whole,
// and the case would fail for a misleading reason.
void replace(const std::string& path, const std::string& from, const std::string& to)
{
    ASSERT_TRUE(test::replace_in_file(path, from, to)) << from << " not in " << path;
}

// The damage is applied to a default bench except in the first three rows, which pass false for
// make. Sizes in messages are in bytes: rom_short cuts the file to 1024 * 1024 = 1048576, and
// sram_long makes it 131072 + 1 = 131073. An unreadable state is refused, whereas a removed one is
// accepted, which is why that message says to remove it.
INSTANTIATE_TEST_SUITE_P(
    Bench, BrokenBench,
    testing::Values(
        Broken{"missing_directory", [](const std::string&) {}, {"does not exist", "kfl14-sim new"}, false},
        Broken{"a_file", [](const std::string& b) { test::write_text(b, "x"); }, {"not a bench"}, false},
        Broken{"empty_directory",
               [](const std::string& b) { std::filesystem::create_directory(b); },
               {"not a bench", "config.toml", "kfl14-sim new"},
               false},
        Broken{"config_removed",
               [](const std::string& b) { std::filesystem::remove(b + "/config.toml"); },
               {"not a bench", "config.toml"}},
        Broken{"flash_misspelt",
               [](const std::string& b) { replace(b + "/config.toml", "'mx16'", "'mx61'"); },
               {"config.toml", "flash", "win4, mx16 or none"}},
        Broken{"card_port_as_text",
               [](const std::string& b) { replace(b + "/config.toml", "card_port = 1", "card_port = 'x'"); },
               {"card_port", "a number"}},
        Broken{
            "unknown_key",
            [](const std::string& b) { replace(b + "/config.toml", "[faults]", "[faults]\nsticky = true"); },
            {"unknown key faults.sticky"}},
        Broken{"syntax",
               [](const std::string& b) { replace(b + "/config.toml", "[faults]", "[faults"); },
               {"config.toml line"}},
        Broken{"mapper_against_chip",
               [](const std::string& b) { replace(b + "/config.toml", "'flash'", "'mbc1'"); },
               {"mapper", "flash"}},
        Broken{"rom_size_against_chip",
               [](const std::string& b) {
                   // 524288 is 512 kb. rom.bin keeps its 2097152 bytes, yet the message must name
                   // the config value and the chip it disagrees with.
                   replace(b + "/config.toml", "rom_size = 2097152", "rom_size = 524288");
               },
               {"rom_size = 524288", "mx16"}},
        Broken{"rom_short",
               [](const std::string& b) { std::filesystem::resize_file(b + "/rom.bin", 1024 * kb); },
               {"rom.bin", "1048576", "rom_size", "2097152"}},
        Broken{"sram_long",
               [](const std::string& b) { std::filesystem::resize_file(b + "/sram.bin", 128 * kb + 1); },
               {"sram.bin", "131073", "sram_size"}},
        Broken{"rom_missing",
               [](const std::string& b) { std::filesystem::remove(b + "/rom.bin"); },
               {"rom.bin", "missing"}},
        Broken{"state_garbage",
               [](const std::string& b) { test::write_text(b + "/state", "{{ not a state }}\n"); },
               {"state", "unreadable", "remove it"}}),
    [](const testing::TestParamInfo<Broken>& p) { return std::string(p.param.name); });

TEST_F(BenchDir, MisuseOfTheLastRunIsKeptBesideTheState)
{
    make();
    std::string error;
    {
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        // The read itself does not fail; the machine notes the misuse in errors() and the run goes
        // on.
        run->machine().in(0x1234);
        ASSERT_FALSE(run->machine().errors().empty()) << "no port answers at 0x1234";
        std::string expected;
        for (const std::string& line : run->machine().errors()) expected += line + "\n";
        // The expected text is gathered before this, and the file is read while the run object
        // still exists, so close() must have written it.
        run->close();
        EXPECT_EQ(read_text(file(sim::bench_misuse_file)), expected);
    }
    {
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        touch_latches(run->machine());
        // The port writes have to count as proper use, or this run would leave a misuse file of
        // its own. The scope's end then has to remove the file of the run before.
        ASSERT_TRUE(run->machine().errors().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(file(sim::bench_misuse_file))) << "a clean run leaves no misuse";
}

TEST_F(BenchDir, AMissingStateIsACardJustPoweredOn)
{
    make();
    std::string error;
    std::string fresh;
    {
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        fresh = run->machine().save_state();
        // Makes the saved state differ from power-on. If removing the file had no effect, the last
        // comparison would see these latches and fail.
        touch_latches(run->machine());
    }
    std::filesystem::remove(file(sim::bench_state_file));
    auto run = sim::Bench::open(bench(), error);
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(run->machine().save_state(), fresh);
}

TEST_F(BenchDir, NewBenchesHoldExactlyTheirFiles)
{
    struct Case {
        const char* name;
        sim::Config config;
        std::vector<uint8_t> image;
        bool empty_dir_first;
    };
    const sim::Config mask = test::mask_cart(sim::Mapper::mbc5, 1024 * kb, 0);
    // As large as the mask ROM itself, so the check for erased bytes later runs over an empty
    // range, which all_of accepts.
    std::vector<uint8_t> mask_image = sim::make_test_rom({1024 * kb, 0x19, 0, "MASK"});
    // Shorter than the chip it goes into, so that case tests both the copied image and the 0xFF
    // fill behind it.
    std::vector<uint8_t> preload = sim::make_test_rom({64 * kb, 0x19, 0, "PRELOAD"});
    const Case cases[] = {
        {"default", sim::Config{}, {}, false},
        {"win4_preloaded", win4_config(), preload, false},
        {"into_empty_directory", win4_config(), {}, true},
        {"mask_rom", mask, mask_image, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory for this case alone, so the listing below can demand that "b" is its sole
        // entry.
        TempDir scratch;
        std::string dir = scratch / "b";
        if (c.empty_dir_first) std::filesystem::create_directory(dir);
        std::string error;
        ASSERT_TRUE(sim::create_bench(dir, c.config, c.image, error)) << error;

        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(scratch.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"b"}) << "nothing left beside the bench";
        auto files = snapshot(dir);
        std::vector<std::string> in_bench;
        for (const auto& [name, text] : files) in_bench.push_back(name);
        // The comparison depends on order, so it relies on snapshot() giving the names sorted. The
        // cases cover flash and mask carts alike, and a leftover lock or temporary file would fail
        // here.
        EXPECT_EQ(in_bench, (std::vector<std::string>{"config.toml", "rom.bin", "sram.bin", "state"}));

        std::vector<uint8_t> rom = read_bytes(dir + "/rom.bin");
        // Must hold before the next check, since std::equal reads as many ROM bytes as the image
        // has without looking at the end of rom.
        ASSERT_EQ(rom.size(), c.config.rom_size);
        EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), rom.begin()));
        EXPECT_TRUE(std::all_of(rom.begin() + static_cast<long>(c.image.size()), rom.end(), [](uint8_t b) {
            return b == 0xFF;
        })) << "the rest of the flash is erased";
        std::vector<uint8_t> sram = read_bytes(dir + "/sram.bin");
        EXPECT_EQ(sram.size(), c.config.sram_size);
        EXPECT_TRUE(std::all_of(sram.begin(), sram.end(), [](uint8_t b) { return b == 0; }));

        sim::Config read;
        ASSERT_TRUE(sim::read_bench_config(dir, read, error)) << error;
        // Configs are compared through their text, so a setting that format_config leaves out
        // would not be noticed.
        EXPECT_EQ(sim::format_config(read), sim::format_config(c.config));
        auto run = sim::Bench::open(dir, error);
        ASSERT_TRUE(run) << error;
        // A new bench already has a state file, and loading it must give back the same text.
        EXPECT_EQ(run->machine().save_state(), read_text(dir + "/state"));
    }
}

TEST_F(BenchDir, NewRefusesAndLeavesNoPartOfABench)
{
    struct Case {
        const char* name;
        // An ASSERT inside one of these lambdas leaves the lambda alone, and the case continues.
        std::function<void(const std::string& dir)> before;  // prepares the target
        // Edits a default config in place; an empty body leaves the default.
        std::function<void(sim::Config&)> change;
        std::vector<uint8_t> image;
        const char* named;
        // Relative to the case's scratch directory. "no/such/b" has missing parents, which must be
        // refused and not created.
        const char* dir = "b";
    };
    // An existing bench is refused by the same "not empty" rule as a directory with someone's
    // notes in it. An image may be shorter than a flash chip but not longer, as with 512 * 1024 +
    // 1 = 524289 bytes for win4. A mask ROM needs its full size, so 32 kb for a 64 kb ROM is
    // refused.
    const Case cases[] = {
        {"directory_not_empty",
         [](const std::string& d) {
             std::filesystem::create_directory(d);
             test::write_text(d + "/notes.txt", "mine");
         },
         [](sim::Config&) {},
         {},
         "not empty"},
        {"already_a_bench",
         [](const std::string& d) {
             std::string e;
             ASSERT_TRUE(sim::create_bench(d, sim::Config{}, {}, e)) << e;
         },
         [](sim::Config&) {},
         {},
         "not empty"},
        {"a_file",
         [](const std::string& d) { test::write_text(d, "x"); },
         [](sim::Config&) {},
         {},
         "not a directory"},
        {"folder_missing", [](const std::string&) {}, [](sim::Config&) {}, {}, "does not exist", "no/such/b"},
        {"bad_config",
         [](const std::string&) {},
         [](sim::Config& c) { c.sram_size = 1000; },
         {},
         "sram_size"},
        {"image_beyond_chip", [](const std::string&) {}, [](sim::Config& c) { c = win4_config(); },
         std::vector<uint8_t>(512 * kb + 1, 0), "more than"},
        {"mask_image_short", [](const std::string&) {},
         [](sim::Config& c) { c = test::mask_cart(sim::Mapper::mbc1, 64 * kb, 32 * kb); },
         std::vector<uint8_t>(32 * kb, 0), "rom_size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        std::string dir = scratch / c.dir;
        c.before(dir);
        // Taken after the target is prepared, so the user's own files must survive and nothing may
        // be added beside them.
        auto before = snapshot(scratch.path());
        sim::Config config;
        c.change(config);
        std::string error;
        EXPECT_FALSE(sim::create_bench(dir, config, c.image, error));
        EXPECT_TRUE(one_line(error)) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(snapshot(scratch.path()), before);
    }
}

TEST_F(BenchDir, SetChangesOneKeyOrNothing)
{
    struct Case {
        const char* key;
        const char* value;
        // Both the check on the config read back and the switch between the two halves of the
        // loop: a null function means the value must be refused.
        std::function<bool(const sim::Config&)> holds;  // nullptr: refused
        const char* named = "";
        bool powers_off = false;  // the saved state no longer fits and goes
    };
    // The default ROM has 2097152 bytes, so flaky_rom_byte may be at most 2097151, which is
    // 0x1FFFFF; the row one higher is refused. Numbers are taken in hex as well as decimal. Adding
    // a second port changes the machine, so that row expects the saved state to go. Chip and size
    // changes are refused because the files on disk would no longer match.
    const Case cases[] = {
        {"faults.mx_erase_fail", "true", [](const sim::Config& c) { return c.faults.mx_erase_fail; }},
        {"card_port", "0", [](const sim::Config& c) { return c.card_port == 0; }},
        {"card_port", "2", nullptr, "card_port = 2"},
        {"port2.base", "0x278",
         [](const sim::Config& c) { return c.ports.size() == 2 && c.ports[1].base == 0x278; }, "", true},
        {"port2.base", "0x379", nullptr, "overlaps"},
        {"port2.spp", "false", nullptr, "port2.base first"},
        {"port1.base", "0", nullptr, "card_port"},
        {"port1.spp", "false", [](const sim::Config& c) { return !c.ports[0].spp && c.ports[0].epp; }},
        {"flash", "win4", nullptr, "kfl14-sim new"},
        {"rom_size", "512K", nullptr, "rom.bin"},
        {"sram_size", "8K", nullptr, "sram.bin"},
        {"mapper", "mbc5", nullptr, "mapper"},
        {"faults.flaky_rom_byte", "2097152", nullptr, "2097151"},
        {"faults.flaky_rom_byte", "0x1FFFFF",
         [](const sim::Config& c) { return c.faults.flaky_rom_byte == 0x1FFFFF; }},
        {"erase_busy_reads", "-5", nullptr, "erase_busy_reads"},
        {"faults.sticky", "true", nullptr, "unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        TempDir scratch;
        std::string dir = scratch / "b";
        std::string error;
        // A new bench for each row, so no row depends on what an earlier one set.
        ASSERT_TRUE(sim::create_bench(dir, sim::Config{}, {}, error)) << error;
        {
            auto run = sim::Bench::open(dir, error);
            ASSERT_TRUE(run) << error;
            // Leaves a saved state that is not the power-on one, so a set that quietly reset it
            // would show in the snapshot.
            touch_latches(run->machine());
        }
        auto before = snapshot(dir);
        // Starts as the opposite of what is expected, so the later comparison passes only if the
        // call really stored its answer. With powers_off false it starts as true and must come
        // back false.
        bool powered_off = !c.powers_off;
        bool ok = sim::set_bench_value(dir, c.key, c.value, error, &powered_off);
        sim::Config read;
        std::string read_error;
        // Runs after a refusal as well: config.toml has to stay readable either way.
        ASSERT_TRUE(sim::read_bench_config(dir, read, read_error)) << read_error;
        if (c.holds) {
            ASSERT_TRUE(ok) << error;
            EXPECT_TRUE(c.holds(read));
            EXPECT_EQ(powered_off, c.powers_off);
            auto after = snapshot(dir);
            // Files allowed to change are taken out of both maps; what remains must match in name
            // and content. The state is erased from `before` alone, so it must be gone from
            // `after`.
            after.erase("config.toml");
            before.erase("config.toml");
            if (c.powers_off) before.erase("state");
            EXPECT_EQ(after, before) << "only config.toml changes, and the state when it no longer fits";
            // Comes after the snapshots, because this run saves the bench again when it ends.
            EXPECT_TRUE(sim::Bench::open(dir, error)) << "the next run starts: " << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(one_line(error)) << error;
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

TEST_F(BenchDir, AnotherMapperOnTheSameMaskRomStillOpens)
{
    // The image is built with type 0x01 and stays the same below, while the config moves to other
    // mappers. On a mask ROM that is allowed; the default flash bench refuses a mapper change.
    make(test::mask_cart(sim::Mapper::mbc1, 64 * kb, 32 * kb),
         sim::make_test_rom({64 * kb, 0x01, 0, "MBC1"}));
    // The changes build on each other: mbc1 to mbc5, then camera, then mbc3, all on one bench.
    for (const char* mapper : {"mbc5", "camera", "mbc3"}) {
        SCOPED_TRACE(mapper);
        std::string error;
        bool powered_off = false;
        ASSERT_TRUE(sim::set_bench_value(bench(), "mapper", mapper, error, &powered_off)) << error;
        // Either outcome is accepted for the state, but the report must agree with the disk:
        // powered_off is true exactly when the file is gone.
        EXPECT_EQ(std::filesystem::exists(file(sim::bench_state_file)), !powered_off);
        // Ends with the loop body, which saves a state for the new mapper and frees the lock that
        // the next set_bench_value needs.
        auto run = sim::Bench::open(bench(), error);
        ASSERT_TRUE(run) << error;
        EXPECT_EQ(run->config().mapper, sim::mapper_kind(mapper)->id);
    }
}

}  // namespace
