// 16 KB banks: reading and verifying through the right window, the verify's
// offset report, programming on both families with their retries and
// failures, the family selection, and the MBC1 bank scheme of large
// mask-ROM cartridges.
#include "flash/bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/state.h"
#include "link/bus.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/images.h"

namespace flash_test {
namespace {

// Bank b starts at b * 0x4000 in the ROM image: bank 5 at 0x14000, bank 0x7F at 0x1FC000.
constexpr uint32_t bank_bytes = 0x4000;

// Runs f between the start and the end of a capture and hands back what was printed. The return
// value of f is dropped, so callers that need it assign it to a local inside a lambda that
// captures by reference.
template <typename F>
std::string captured(F&& f)
{
    test::begin_capture();
    f();
    return test::end_capture();
}

// Copies size bytes made from the seed into data, which must have room for them.
void fill_random(uint8_t* data, size_t size, uint32_t seed)
{
    const std::vector<uint8_t> bytes = test::random_bytes(size, seed);
    std::memcpy(data, bytes.data(), size);
}

// mix.buffer is the global bank buffer: a bank read fills it and a verify compares the cartridge
// with it. Nothing checks b here, so rom must hold at least (b + 1) * 0x4000 bytes.
bool mix_holds_bank(const std::vector<uint8_t>& rom, unsigned b)
{
    return std::memcmp(mix.buffer, rom.data() + b * bank_bytes, bank_bytes) == 0;
}

// Sets up the expected contents of a verify. A test then flips a bit in mix.buffer, not in the
// ROM, to get a difference at a known offset.
void load_mix_from(const std::vector<uint8_t>& rom, unsigned b)
{
    std::memcpy(mix.buffer, rom.data() + b * bank_bytes, bank_bytes);
}

using BankPort = ::testing::TestWithParam<uint8_t>;
// Names the rows of a suite whose only parameter is the port type. Suites with a tuple parameter
// need their own lambda, since type_name takes just the uint8_t.
auto type_label = [](const auto& tp) { return std::string(type_name(tp.param)); };

// ---- Reading and verifying plain banks -------------------------------------

class PlainBankRead : public ::testing::TestWithParam<std::tuple<unsigned, uint8_t>> {};

// Bank 0 through the lower window, every other bank through the upper one
// after its number went to 0x2000; the pages come in order.
TEST_P(PlainBankRead, ReadsThroughItsWindow)
{
    const auto b = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    Rig rig(flash_config(sim::Flash::mx16), type);
    fill_banked_pattern(rig.rom());
    eeprom_type = 16;
    EXPECT_EQ(captured([&] { read_eeprom_16k(static_cast<uint8_t>(b)); }), "r");
    EXPECT_TRUE(mix_holds_bank(rig.rom(), b));
    // The shared index is left one past the last byte of the bank.
    EXPECT_EQ(idx, 0x4000);
    auto ops = rig.ops();
    // The register write is expected for bank 0 as well, although its bytes then come from the
    // lower window.
    EXPECT_EQ(mapper_writes(ops),
              (std::vector<std::pair<uint16_t, uint8_t>>{{0x2000, static_cast<uint8_t>(b)}}));
    auto reads = read_addresses(ops);
    ASSERT_EQ(reads.size(), bank_bytes);
    // For bank 0 the addresses run from 0x0000 to 0x3FFF, for the others from 0x4000 to 0x7FFF.
    const uint16_t window = b == 0 ? 0x0000 : 0x4000;
    for (uint16_t k = 0; k < bank_bytes; ++k) ASSERT_EQ(reads[k], window + k) << "read " << k;
}

// Bank 0 is the one case for the lower window, 1 is the first bank of the upper one, and 0x7F is
// the last of the 128 banks in 2 MB.
INSTANTIATE_TEST_SUITE_P(Flash, PlainBankRead,
                         ::testing::Combine(::testing::Values(0u, 1u, 0x45u, 0x7Fu),
                                            ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return "bank" + std::to_string(std::get<0>(tp.param)) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// The message holds bank_no * 0x4000 + offset in hex without leading zeros: bank 5 with offset
// 0x1003 gives 0x14000 + 0x1003 = 15003, and bank 0x7F with 0x3FFF gives 1fffff.
struct VerifyCase {
    unsigned bank_no;
    uint16_t offset;  // in the bank
    const char* message;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// struct. Without it a failure would show the raw bytes of the case.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << "bank " << c.bank_no; }

const VerifyCase verify_cases[] = {
    {.bank_no = 5, .offset = 0x1003, .message = " error at 15003!\a\n"},
    {.bank_no = 0, .offset = 0x0000, .message = " error at 0!\a\n"},
    {.bank_no = 1, .offset = 0x00FF, .message = " error at 40ff!\a\n"},
    {.bank_no = 0x7F, .offset = 0x3FFF, .message = " error at 1fffff!\a\n"},
};

class VerifyDifference : public ::testing::TestWithParam<std::tuple<VerifyCase, uint8_t>> {};

// The first difference is reported with its cartridge ROM offset and no
// byte after it is read.
TEST_P(VerifyDifference, ReportsRomOffsetAndStops)
{
    const auto& c = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    Rig rig(flash_config(sim::Flash::mx16), type);
    fill_banked_pattern(rig.rom());
    eeprom_type = 16;
    load_mix_from(rig.rom(), c.bank_no);
    // Flipping a bit makes this byte differ whatever the pattern holds there, while the bytes
    // before it still match.
    mix.buffer[c.offset] ^= 0x10;
    uint8_t result = 0;
    EXPECT_EQ(captured([&] { result = verify_eeprom_16k(static_cast<uint8_t>(c.bank_no)); }),
              std::string("v") + c.message);
    EXPECT_EQ(result, 0xFF);
    // SPP stops reading at the difference; EPP reads its page as one block.
    const size_t read = type == spp ? c.offset + 1u : (c.offset | 0xFFu) + 1u;
    // For offset 0x1003 SPP makes 0x1004 reads, while EPP ends at the page boundary with 0x1100.
    // At offset 0x00FF, the last byte of a page, both make 0x100.
    EXPECT_EQ(read_addresses(rig.ops()).size(), read);
}

INSTANTIATE_TEST_SUITE_P(Flash, VerifyDifference,
                         ::testing::Combine(::testing::ValuesIn(verify_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return "bank" + std::to_string(std::get<0>(tp.param).bank_no) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

TEST_P(BankPort, VerifyOfEqualBankIsQuiet)
{
    Rig rig(flash_config(sim::Flash::mx16), GetParam());
    fill_banked_pattern(rig.rom());
    eeprom_type = 16;
    load_mix_from(rig.rom(), 9);
    // Starts at a value the call is not expected to return, so the 0 below must come from
    // verify_eeprom_16k.
    uint8_t result = 0xAA;
    EXPECT_EQ(captured([&] { result = verify_eeprom_16k(9); }), "v");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_addresses(rig.ops()).size(), bank_bytes);
}

// ---- Programming ------------------------------------------------------------

struct ProgramCase {
    const char* name;
    sim::Flash flash;
    // The value for the global eeprom_type, which selects the programming family. It has to agree
    // with the simulated chip: 4 goes with win4 and 16 with mx16.
    uint8_t eeprom;
    unsigned bank_no;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// Banks 31 and 127 are the last ones of their chips: 32 banks in 512 KB and 128 in 2 MB.
const ProgramCase program_cases[] = {
    {.name = "winbond_bank0", .flash = sim::Flash::win4, .eeprom = 4, .bank_no = 0},
    {.name = "winbond_bank3", .flash = sim::Flash::win4, .eeprom = 4, .bank_no = 3},
    {.name = "winbond_bank31", .flash = sim::Flash::win4, .eeprom = 4, .bank_no = 31},
    {.name = "macronix_bank0", .flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0},
    {.name = "macronix_bank5", .flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 5},
    {.name = "macronix_bank127", .flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 127},
};

class ProgramBank : public ::testing::TestWithParam<std::tuple<ProgramCase, uint8_t>> {};

// The bank holds the data afterwards and no other bank changed. The
// Winbond pages start from old contents (the chip erases each page it
// loads); the Macronix bank starts erased, as after the chip erase.
TEST_P(ProgramBank, FlashHoldsTheData)
{
    const auto& c = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    Rig rig(flash_config(c.flash), type);
    fill_banked_pattern(rig.rom());
    uint8_t* target = rig.rom().data() + c.bank_no * bank_bytes;
    // Programming flash can only turn 1 bits into 0, so leftovers of the pattern would spoil the
    // new data. The Winbond target keeps its old contents to show that its page load replaces
    // them.
    if (c.flash == sim::Flash::mx16) std::memset(target, 0xFF, bank_bytes);
    // The snapshot has to follow the erase above and precede the write, as it is the base of the
    // expected image.
    std::vector<uint8_t> before = rig.rom();
    fill_random(mix.buffer, bank_bytes, 1000 + c.bank_no);
    // A copy made before the call: if the write or its verify changed mix.buffer, the expectation
    // would not change with it.
    std::vector<uint8_t> data(mix.buffer, mix.buffer + bank_bytes);
    eeprom_type = c.eeprom;
    uint8_t result = 0xAA;
    // The w comes from programming and the v from the verify that follows a bank written without
    // error. The failing rows of retry_cases lack the v because the bank ends before that step.
    EXPECT_EQ(captured([&] { result = write_eeprom_16k(static_cast<uint8_t>(c.bank_no)); }), "wv");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(idx, 0x4000);
    std::vector<uint8_t> expected = before;
    std::memcpy(expected.data() + c.bank_no * bank_bytes, data.data(), bank_bytes);
    // Comparing the whole chip also catches writes that land in another bank. EXPECT_TRUE keeps a
    // failure from printing both images.
    EXPECT_TRUE(rig.rom() == expected);
}

INSTANTIATE_TEST_SUITE_P(Flash, ProgramBank,
                         ::testing::Combine(::testing::ValuesIn(program_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// A unit (Winbond page, Macronix half page) that reads back wrong for its
// first attempts is loaded again; one that never reads back right ends the
// bank after the family's limit, 16 and 3 loads.
struct RetryCase {
    const char* name;
    sim::Flash flash;
    uint8_t eeprom;
    unsigned bank_no;
    // Counts from 0 in steps of the family's unit: a bank has 64 Winbond pages of 256 bytes or 128
    // Macronix halves of 128 bytes.
    unsigned unit;  // in the bank
    // How many loads of the unit read back wrong before one succeeds; the rows with -1 never get a
    // good one.
    int32_t bad_attempts;
    uint8_t result;
    const char* output;
    // On success this is each unit of the bank once plus the bad attempts: 64 + 3 = 67. On failure
    // it is the units before the bad one plus the family's limit: 7 + 16 = 23, as no later unit is
    // tried.
    unsigned loads;  // programming commands sent in all
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

constexpr unsigned win_page = 256, mx_half = 128;

// The rows sit on both sides of each limit. With 15 bad attempts the 16th Winbond load still
// succeeds, with 16 the bank fails; for Macronix the same step lies between 2 and 3. The two
// families' error texts differ too: only the Winbond one ends with a bell.
const RetryCase retry_cases[] = {
    {.name = "winbond_three_bad",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .bank_no = 2,
     .unit = 7,
     .bad_attempts = 3,
     .result = 0,
     .output = "wv",
     .loads = 64 + 3},
    {.name = "winbond_fifteen_bad",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .bank_no = 2,
     .unit = 7,
     .bad_attempts = 15,
     .result = 0,
     .output = "wv",
     .loads = 64 + 15},
    {.name = "winbond_sixteen_bad",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .bank_no = 2,
     .unit = 7,
     .bad_attempts = 16,
     .result = 0xFF,
     .output = "wretry write error!!!\a\n",
     .loads = 7 + 16},
    {.name = "winbond_never",
     .flash = sim::Flash::win4,
     .eeprom = 4,
     .bank_no = 2,
     .unit = 63,
     .bad_attempts = -1,
     .result = 0xFF,
     .output = "wretry write error!!!\a\n",
     .loads = 63 + 16},
    {.name = "macronix_two_bad",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .bank_no = 2,
     .unit = 9,
     .bad_attempts = 2,
     .result = 0,
     .output = "wv",
     .loads = 128 + 2},
    {.name = "macronix_three_bad",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .bank_no = 2,
     .unit = 9,
     .bad_attempts = 3,
     .result = 0xFF,
     .output = "wretry write error!!!\n",
     .loads = 9 + 3},
    {.name = "macronix_never",
     .flash = sim::Flash::mx16,
     .eeprom = 16,
     .bank_no = 0,
     .unit = 0,
     .bad_attempts = -1,
     .result = 0xFF,
     .output = "wretry write error!!!\n",
     .loads = 0 + 3},
};

class ProgramRetry : public ::testing::TestWithParam<std::tuple<RetryCase, uint8_t>> {};

TEST_P(ProgramRetry, LoadsAgainUpToTheLimit)
{
    const auto& c = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    const unsigned unit_size = c.flash == sim::Flash::win4 ? win_page : mx_half;
    sim::Config config = flash_config(c.flash);
    // The simulator counts units from the start of the chip, not of the bank: Winbond bank 2, unit
    // 7 is 32768 / 256 + 7 = 135, and Macronix bank 2, unit 9 is 32768 / 128 + 9 = 265. The faults
    // are set before the Rig is built from the config.
    config.faults.bad_page = (c.bank_no * bank_bytes) / unit_size + c.unit;
    config.faults.bad_page_attempts = c.bad_attempts;
    Rig rig(config, type);
    fill_random(mix.buffer, bank_bytes, 77);
    eeprom_type = c.eeprom;
    uint8_t result = 0xAA;
    EXPECT_EQ(captured([&] { result = write_eeprom_16k(static_cast<uint8_t>(c.bank_no)); }), c.output);
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
        EXPECT_EQ(idx, 0x4000);
        EXPECT_EQ(std::memcmp(rig.rom().data() + c.bank_no * bank_bytes, mix.buffer, bank_bytes), 0);
    } else {
        // A failed bank leaves idx at the start of the bad unit, not past it: 7 * 256 = 1792 for
        // Winbond unit 7, 9 * 128 = 1152 for Macronix unit 9.
        EXPECT_EQ(idx, c.unit * unit_size) << "idx points at the failing unit";
    }
    // Each load sends the 0xA0 program command once, so counting this cycle counts the loads. The
    // command address depends on the family.
    const Cycle load = c.flash == sim::Flash::win4 ? Cycle{1, 0x5555, 0xA0} : Cycle{2, 0x6AAA, 0xA0};
    unsigned loads = 0;
    for (const Cycle& cycle : flash_cycles(rig.ops()))
        if (cycle == load) ++loads;
    EXPECT_EQ(loads, c.loads);
}

INSTANTIATE_TEST_SUITE_P(Flash, ProgramRetry,
                         ::testing::Combine(::testing::ValuesIn(retry_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// A program failure in the status register ends the bank on its first
// load, with retries left and without a reset command.
TEST_P(BankPort, MacronixProgramFailureEndsAtOnce)
{
    sim::Config config = flash_config(sim::Flash::mx16);
    config.faults.mx_program_fail = true;
    Rig rig(config, GetParam());
    fill_random(mix.buffer, bank_bytes, 5);
    eeprom_type = 16;
    // Starts at the success value, so that 0xFF can only come from the failing call.
    uint8_t result = 0;
    EXPECT_EQ(captured([&] { result = write_eeprom_16k(4); }), "wFail in program!!!\a\nwrite error !!!\n");
    EXPECT_EQ(result, 0xFF);
    // The very first unit fails, so the index has not moved.
    EXPECT_EQ(idx, 0);
    // The complete list is compared, so a second load or any further command would show up as an
    // extra cycle.
    EXPECT_EQ(flash_cycles(rig.ops()),
              (std::vector<Cycle>{{2, 0x6AAA, 0xAA}, {1, 0x5554, 0x55}, {2, 0x6AAA, 0xA0}}));
}

TEST_P(BankPort, WriteWithoutFlashChipDoesNothing)
{
    Rig rig(mbc1_config(256 * kb), GetParam());
    // None of these is 4 or 16, the two codes that have a programming routine.
    for (int type_code : {0, 1, 8, 0xFF}) {
        eeprom_type = static_cast<uint8_t>(type_code);
        uint8_t result = 0;
        EXPECT_EQ(captured([&] { result = write_eeprom_16k(1); }), "");
        EXPECT_EQ(result, 0xFF);
        // The record is not cleared between the codes: once one of them touches the bus, the later
        // ones fail here too, so look at the first code reported.
        EXPECT_TRUE(rig.bench().accesses.empty()) << "eeprom_type " << type_code;
    }
}

// This also runs the BankPort tests defined further down, since GoogleTest joins tests and
// instantiations when it registers them. A second instantiation would run them all twice.
INSTANTIATE_TEST_SUITE_P(Flash, BankPort, ::testing::Values(spp, epp), type_label);

// ---- The MBC1 bank scheme ---------------------------------------------------

class Mbc1Cart : public ::testing::TestWithParam<std::tuple<uint32_t, uint8_t>> {};

// Every bank of a 1 MB or 2 MB MBC1 cartridge reads back as stored, banks
// 0x20, 0x40 and 0x60 included, and verifies.
TEST_P(Mbc1Cart, EveryBankReadsRight)
{
    const auto [size, type] = GetParam();
    Rig rig(mbc1_config(size), type);
    // For 2 MB the loop makes 2 * 128 * 16384, over four million, reads, which nothing here looks
    // at.
    rig.bench().recording = false;
    fill_banked_pattern(rig.rom());
    // Selects the MBC1 scheme, which applies as long as eeprom_type names no flash chip.
    mbc1_exp = 1;
    const unsigned banks = size / bank_bytes;
    test::begin_capture();
    // The ascending order matters. As mbc1_cases shows, bank 0x21 is selected without a write to
    // 0x4000, so its upper bits are those left by bank 0x20 just before it.
    for (unsigned b = 0; b < banks; ++b) {
        read_eeprom_16k(static_cast<uint8_t>(b));
        EXPECT_TRUE(mix_holds_bank(rig.rom(), b)) << "bank " << b;
        // Verifies against the buffer the read has just filled. The check against the ROM image
        // above is what rules out two reads that are wrong in the same way.
        EXPECT_EQ(verify_eeprom_16k(static_cast<uint8_t>(b)), 0) << "bank " << b;
    }
    test::end_capture();
}

INSTANTIATE_TEST_SUITE_P(
    Flash, Mbc1Cart, ::testing::Combine(::testing::Values(1024 * kb, 2048 * kb), ::testing::Values(spp, epp)),
    [](const auto& tp) {
        return std::to_string(std::get<0>(tp.param) / kb) + "k_" + type_name(std::get<1>(tp.param));
    });

struct Mbc1Case {
    unsigned bank_no;
    // Address and value of each mapper write, in the order they must appear.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint16_t window;
};
void PrintTo(const Mbc1Case& c, std::ostream* os) { *os << "bank " << c.bank_no; }

// The low five bits of the bank go to 0x2000 and the upper two to 0x4000: 0x60 splits into 3 and
// 0, 0x3F leaves 0x1F for 0x2000. An MBC1 treats 0 in the low bits as 1 in the upper window, so
// banks 0x00, 0x20, 0x40 and 0x60 can be reached only through the lower one, where the upper bits
// count in mode 1.
const Mbc1Case mbc1_cases[] = {
    {.bank_no = 0x00,
     .writes = {{0x6000, 0}, {0x4000, 0}, {0x6000, 1}, {0x2000, 0}, {0x6000, 0}},
     .window = 0x0000},
    {.bank_no = 0x20,
     .writes = {{0x6000, 0}, {0x4000, 1}, {0x6000, 1}, {0x2000, 0}, {0x6000, 0}},
     .window = 0x0000},
    {.bank_no = 0x21, .writes = {{0x6000, 0}, {0x2000, 1}}, .window = 0x4000},
    {.bank_no = 0x3F, .writes = {{0x6000, 0}, {0x2000, 0x1F}}, .window = 0x4000},
    {.bank_no = 0x60,
     .writes = {{0x6000, 0}, {0x4000, 3}, {0x6000, 1}, {0x2000, 0}, {0x6000, 0}},
     .window = 0x0000},
    {.bank_no = 0x05, .writes = {{0x6000, 0}, {0x2000, 5}}, .window = 0x4000},
};

class Mbc1Registers : public ::testing::TestWithParam<std::tuple<Mbc1Case, uint8_t>> {};

// The mapper writes of each kind of bank and the window it is read in;
// banking mode 1 is on only around the reads of the lower window.
TEST_P(Mbc1Registers, WritesAndWindow)
{
    const auto& c = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    Rig rig(mbc1_config(2048 * kb), type);
    mbc1_exp = 1;
    // The ROM gets no pattern, as just the addresses and register writes are checked;
    // EveryBankReadsRight compares the contents.
    captured([&] { read_eeprom_16k(static_cast<uint8_t>(c.bank_no)); });
    auto ops = rig.ops();
    EXPECT_EQ(mapper_writes(ops), c.writes);
    auto reads = read_addresses(ops);
    ASSERT_EQ(reads.size(), bank_bytes);
    EXPECT_EQ(reads.front(), c.window);
    EXPECT_EQ(reads.back(), c.window + 0x3FFF);
    // Banks in the upper window never turn mode 1 on, so they need no closing write and their last
    // access is a read.
    if (c.window == 0x0000) {
        EXPECT_TRUE(ops.back().write) << "mode 0 is set after the last read";
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, Mbc1Registers,
                         ::testing::Combine(::testing::ValuesIn(mbc1_cases), ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return "bank" + std::to_string(std::get<0>(tp.param).bank_no) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// After a bank read in banking mode 1 the cartridge is back in mode 0:
// the lower window shows bank 0 again to a plain read, also when the
// verify stopped at a difference.
TEST_P(BankPort, Mbc1LeftInModeZero)
{
    Rig rig(mbc1_config(1024 * kb), GetParam());
    rig.bench().recording = false;
    fill_banked_pattern(rig.rom());
    mbc1_exp = 1;
    test::begin_capture();
    read_eeprom_16k(0x20);
    // Switches to the plain scheme, which does not write the mode register. If mode 1 were still
    // on, the upper bits left by bank 0x20 would make the lower window show that bank instead of
    // bank 0.
    mbc1_exp = 0;
    read_eeprom_16k(0);
    EXPECT_TRUE(mix_holds_bank(rig.rom(), 0));

    mbc1_exp = 1;
    load_mix_from(rig.rom(), 0x20);
    // A difference at offset 5 stops the verify early, while the lower window is being read in
    // mode 1. The early exit has to restore mode 0 as well.
    mix.buffer[5] ^= 1;
    EXPECT_EQ(verify_eeprom_16k(0x20), 0xFF);
    mbc1_exp = 0;
    read_eeprom_16k(0);
    EXPECT_TRUE(mix_holds_bank(rig.rom(), 0));
    test::end_capture();
}

// A flash cartridge's mapper takes plain bank numbers: with mbc1_exp set
// the banks above 0x1F are still selected by their whole number.
struct FlashMbc1Case {
    sim::Flash flash;
    uint8_t eeprom;
    unsigned bank_no;
};
void PrintTo(const FlashMbc1Case& c, std::ostream* os) { *os << "bank " << c.bank_no; }

// Banks 0x00, 0x20 and 0x40 are those the MBC1 scheme would read through the lower window with
// mode changes. The Winbond rows end at 0x1F, the last bank of its 512 KB.
const FlashMbc1Case flash_mbc1_cases[] = {
    {.flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0x00},
    {.flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0x20},
    {.flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0x21},
    {.flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0x40},
    {.flash = sim::Flash::mx16, .eeprom = 16, .bank_no = 0x7F},
    {.flash = sim::Flash::win4, .eeprom = 4, .bank_no = 0x00},
    {.flash = sim::Flash::win4, .eeprom = 4, .bank_no = 0x1F},
};

// The one mapper write expected of a plain selection: the whole bank number, with no split and no
// mode register.
std::vector<std::pair<uint16_t, uint8_t>> plain_select(unsigned b)
{
    return {{0x2000, static_cast<uint8_t>(b)}};
}

class FlashCartWithMbc1Header : public ::testing::TestWithParam<std::tuple<FlashMbc1Case, uint8_t>> {};

TEST_P(FlashCartWithMbc1Header, ReadsPlainBanks)
{
    const auto& c = std::get<0>(GetParam());
    const auto type = std::get<1>(GetParam());
    Rig rig(flash_config(c.flash), type);
    fill_banked_pattern(rig.rom());
    eeprom_type = c.eeprom;
    mbc1_exp = 1;
    captured([&] { read_eeprom_16k(static_cast<uint8_t>(c.bank_no)); });
    EXPECT_TRUE(mix_holds_bank(rig.rom(), c.bank_no));
    EXPECT_EQ(mapper_writes(rig.ops()), plain_select(c.bank_no));
    // Drops the accesses of the read, so that the next comparison sees the verify's own bank
    // selection alone.
    rig.clear();
    uint8_t result = 0xAA;
    captured([&] { result = verify_eeprom_16k(static_cast<uint8_t>(c.bank_no)); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mapper_writes(rig.ops()), plain_select(c.bank_no));
}

INSTANTIATE_TEST_SUITE_P(Flash, FlashCartWithMbc1Header,
                         ::testing::Combine(::testing::ValuesIn(flash_mbc1_cases),
                                            ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             const auto& c = std::get<0>(tp.param);
                             return std::string(c.flash == sim::Flash::win4 ? "winbond" : "macronix") +
                                    "_bank" + std::to_string(c.bank_no) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// ---- The ROM bank register of an MBC2 ---------------------------------------

// An MBC2 (types 5 and 6) takes its ROM bank at addresses with bit 8 set
// and its RAM enable at 0x2000; every other cartridge, flash cartridges
// with an MBC2 header included, takes the bank at 0x2000.
struct BankRegisterCase {
    const char* name;
    sim::Config config;
    uint8_t eeprom;
    // The value for the global cart_type, the cartridge type from the header.
    uint8_t cart;
    uint16_t bank_register;
};
void PrintTo(const BankRegisterCase& c, std::ostream* os) { *os << c.name; }

// The last two rows show which setting wins: with a flash code in eeprom_type, cart types 5 and 6
// no longer move the register to 0x2100.
const BankRegisterCase bank_register_cases[] = {
    {"mbc2_type5", test::mask_cart(sim::Mapper::mbc2, 256 * kb, 512), 0, 0x05, 0x2100},
    {"mbc2_type6", test::mask_cart(sim::Mapper::mbc2, 256 * kb, 512), 0, 0x06, 0x2100},
    {"mbc5", test::mask_cart(sim::Mapper::mbc5, 256 * kb, 32 * kb), 0, 0x1B, 0x2000},
    {"mbc3", test::mask_cart(sim::Mapper::mbc3, 256 * kb, 32 * kb), 0, 0x13, 0x2000},
    {"macronix_with_mbc2_header", flash_config(sim::Flash::mx16), 16, 0x06, 0x2000},
    {"winbond_with_mbc2_header", flash_config(sim::Flash::win4), 4, 0x05, 0x2000},
};

class BankRegister : public ::testing::TestWithParam<std::tuple<BankRegisterCase, uint8_t>> {};

TEST_P(BankRegister, ReadAndVerifySelectEveryBankThere)
{
    const auto& c = std::get<0>(GetParam());
    Rig rig(c.config, std::get<1>(GetParam()));
    fill_banked_pattern(rig.rom());
    eeprom_type = c.eeprom;
    cart_type = c.cart;
    // 256 KB make 16 banks; the loop covers those read through the upper window. In the larger
    // flash chips it covers only the first ones.
    for (unsigned b = 1; b < 16; ++b) {
        SCOPED_TRACE("bank " + std::to_string(b));
        rig.clear();
        captured([&] { read_eeprom_16k(static_cast<uint8_t>(b)); });
        EXPECT_TRUE(mix_holds_bank(rig.rom(), b));
        // Read and verify must each make exactly this one write, hence the clear before both.
        const std::vector<std::pair<uint16_t, uint8_t>> select = {{c.bank_register, static_cast<uint8_t>(b)}};
        EXPECT_EQ(mapper_writes(rig.ops()), select);
        rig.clear();
        uint8_t result = 0xAA;
        captured([&] { result = verify_eeprom_16k(static_cast<uint8_t>(b)); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(mapper_writes(rig.ops()), select);
    }
}

INSTANTIATE_TEST_SUITE_P(Cartridges, BankRegister,
                         ::testing::Combine(::testing::ValuesIn(bank_register_cases),
                                            ::testing::Values(spp, epp)),
                         [](const auto& tp) {
                             return std::string(std::get<0>(tp.param).name) + "_" +
                                    type_name(std::get<1>(tp.param));
                         });

// A difference in an upper bank of an MBC2 is found at its ROM offset.
TEST_P(BankPort, Mbc2VerifyFindsADifferenceInItsBank)
{
    Rig rig(test::mask_cart(sim::Mapper::mbc2, 256 * kb, 512), GetParam());
    fill_banked_pattern(rig.rom());
    cart_type = 0x06;
    load_mix_from(rig.rom(), 9);
    // Bank 9 starts at 9 * 0x4000 = 0x24000, and 0x24000 + 0x2345 gives the 26345 of the message.
    mix.buffer[0x2345] ^= 0x01;
    uint8_t result = 0;
    EXPECT_EQ(captured([&] { result = verify_eeprom_16k(9); }), "v error at 26345!\a\n");
    EXPECT_EQ(result, 0xFF);
}

}  // namespace
}  // namespace flash_test
