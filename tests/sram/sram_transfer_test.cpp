/*
 * Runs the four SRAM transfer commands, whole or one bank, save or load, against real files and a
 * simulated cartridge. A test starts a bench, fills the SRAM with seeded random bytes, sets the
 * inputs with command and calls the routine, which takes them from shared state. It then compares
 * the output, the status, the file or the SRAM, and on most paths that fptr is null again. The
 * start-up also leaves the number of banks in bank_size, so start or next_run has to come before
 * command.
 */
#include "sram/sram_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/state.h"
#include "tests/sram/sram_fixture.h"

namespace sram_test {
namespace {

// Copies count bytes beginning at from. Nothing is checked, so from + count must not exceed the
// size of data.
std::vector<uint8_t> slice(const std::vector<uint8_t>& data, size_t from, size_t count)
{
    return {data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + count)};
}

// One dot stands for four banks, a 32 KB block: 4 banks give one dot and 16 give four.
std::string dots(unsigned banks) { return std::string(banks / 4, '.'); }

// Only the two full sizes have a closing message; a load of 8 or 12 banks ends after its dots.
std::string load_all_message(unsigned banks)
{
    if (banks == 4) return "write sram 256kbits ok\n";
    if (banks == 16) return "write sram 1Mbits ok\n";
    return "";
}

sim::Config camera_config() { return test::mask_cart(sim::Mapper::camera, 1024 * kb, 128 * kb); }

// saved is the text that follows the dots of a whole save, and banks is what the start-up must
// find for config.
struct RoundTripCase {
    const char* name;
    sim::Config config;
    uint8_t type;
    uint8_t pocket;
    unsigned banks;
    const char* saved;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class WholeSramRoundTrip : public SramFixture, public ::testing::WithParamInterface<RoundTripCase> {};

// A save leaves a file equal to the SRAM, bank 0 first; loading it back
// after the SRAM changed restores every bank.
TEST_P(WholeSramRoundTrip, SaveThenLoadRestoresTheSram)
{
    const RoundTripCase& c = GetParam();
    start(c.config, c.type, c.pocket);
    // A precondition for the rest: the file size, the dots and the messages below are all worked
    // out from c.banks.
    ASSERT_EQ(bank_size, c.banks);
    std::vector<uint8_t> original = random_bytes(c.config.sram_size, 11);
    set_sram(original);

    command(cmd_save_all_sram, path("all.sav"));
    test::begin_capture();
    uint8_t status = read_all_sram_to_file();
    EXPECT_EQ(test::end_capture(), dots(c.banks) + c.saved);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(read_bytes(path("all.sav")), slice(original, 0, c.banks * bank_bytes));

    // A different seed replaces the contents, so the final comparison can only hold if the bytes
    // came back from the file.
    set_sram(random_bytes(c.config.sram_size, 12));
    // The load happens in a new run on the same bench, as it would when the user calls the program
    // again.
    next_run(c.pocket);
    command(cmd_load_all_sram, path("all.sav"));
    test::begin_capture();
    status = write_all_sram_from_file();
    // The size line comes before the dots, since the file is looked up before any block is moved.
    EXPECT_EQ(test::end_capture(), "file length= " + std::to_string(c.banks * bank_bytes) + "\n" +
                                       dots(c.banks) + load_all_message(c.banks));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(sram(), original);
}

INSTANTIATE_TEST_SUITE_P(
    Cartridges, WholeSramRoundTrip,
    ::testing::Values(RoundTripCase{"winbond_4_banks_spp", flash_config(sim::Flash::win4, 32 * kb), spp, 0, 4,
                                    "sram 256kbits saved\n"},
                      RoundTripCase{"macronix_16_banks_epp", flash_config(sim::Flash::mx16, 128 * kb), epp, 0,
                                    16, "sram 1Mbits saved\n"},
                      RoundTripCase{"pocket_camera_16_banks", camera_config(), epp, 1, 16,
                                    "sram 1Mbits saved\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class SramBankTransfer : public SramFixture {};

// A one-bank file carries no bank number: saved from bank 2, it loads into
// bank 0 and nothing else changes.
TEST_F(SramBankTransfer, BankSavedFromTwoLoadsIntoZero)
{
    start(flash_config(sim::Flash::mx16, 128 * kb), spp);
    std::vector<uint8_t> original = random_bytes(128 * kb, 21);
    set_sram(original);

    command(cmd_save_sram_bank, path("bank2.sav"), 2);
    test::begin_capture();
    EXPECT_EQ(read_8k_sram_to_file(), 0);
    // A one-bank save prints a single dot although it moves only 8 KB; the one-bank load below
    // prints none.
    EXPECT_EQ(test::end_capture(), ".sram 64kbits saved from bank 2\n");
    EXPECT_EQ(read_bytes(path("bank2.sav")), slice(original, 2 * bank_bytes, bank_bytes));

    next_run();
    command(cmd_load_sram_bank, path("bank2.sav"), 0);
    test::begin_capture();
    EXPECT_EQ(write_8k_sram_from_file(), 0);
    EXPECT_EQ(test::end_capture(), "file length= 8192\nwrite sram 64kbits at bank 0 ok\n");
    EXPECT_EQ(fptr, nullptr);

    std::vector<uint8_t> expected = original;
    // Bytes 16384 to 24575 of the original are expected at 0 to 8191 as well; bank 2 itself keeps
    // its contents.
    std::copy(original.begin() + 2 * bank_bytes, original.begin() + 3 * bank_bytes, expected.begin());
    EXPECT_EQ(sram(), expected);
}

// bank_num counts from zero, so a number equal to the bank count is already out of range.
struct BankLimitCase {
    const char* name;
    sim::Flash flash;
    uint32_t sram_size;
    uint8_t bank_num;
    bool accepted;
};

void PrintTo(const BankLimitCase& c, std::ostream* os) { *os << c.name; }

class SramBankLimit : public SramFixture, public ::testing::WithParamInterface<BankLimitCase> {};

// The last bank is 3 of 4 and 15 of 16. A bank beyond it is refused before

// A refused bank number: the command has read the cartridge's header
// (0x100-0x14F, to say what it announces) and written nothing.
constexpr size_t header_bytes = 0x50;
void expect_only_the_header_read(const std::vector<CardOp>& ops)
{
    EXPECT_TRUE(cart_writes(ops).empty());
    const std::vector<CardOp> reads = cart_reads(ops);
    // The size must be checked before the loop indexes reads. A fatal assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(reads.size(), header_bytes);
    for (size_t n = 0; n < header_bytes; ++n) EXPECT_EQ(reads[n].address, 0x100 + n);
}

// anything happens: no port access, no file created.
TEST_P(SramBankLimit, SaveOneBank)
{
    const BankLimitCase& c = GetParam();
    start(flash_config(c.flash, c.sram_size));
    std::vector<uint8_t> original = random_bytes(c.sram_size, 31);
    set_sram(original);
    command(cmd_save_sram_bank, path("bank.sav"), c.bank_num);

    test::begin_capture();
    uint8_t status = read_8k_sram_to_file();
    std::string output = test::end_capture();
    if (c.accepted) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, ".sram 64kbits saved from bank " + std::to_string(c.bank_num) + "\n");
        // Bank 15 starts at 15 * 8192 = 122880 and ends exactly at the SRAM's 131,072 bytes.
        EXPECT_EQ(read_bytes(path("bank.sav")), slice(original, c.bank_num * bank_bytes, bank_bytes));
    } else {
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(output, "bank number error!!!\a\n");
        expect_only_the_header_read(decode_card(accesses()));
        EXPECT_FALSE(file_exists(path("bank.sav")));
    }
    // A save must leave the SRAM as it was, whether the bank number was accepted or not.
    EXPECT_EQ(sram(), original);
}

TEST_P(SramBankLimit, LoadOneBank)
{
    const BankLimitCase& c = GetParam();
    start(flash_config(c.flash, c.sram_size));
    std::vector<uint8_t> original = random_bytes(c.sram_size, 32);
    set_sram(original);
    std::vector<uint8_t> data = random_bytes(bank_bytes, 33);
    // The file has the right size, so the bank number is the only reason left for a refusal.
    write_bytes(path("bank.sav"), data);
    command(cmd_load_sram_bank, path("bank.sav"), c.bank_num);

    test::begin_capture();
    uint8_t status = write_8k_sram_from_file();
    std::string output = test::end_capture();
    // Starts as the unchanged contents; only the accepted branch puts the file's bytes in, so a
    // refused load is held to having written nothing.
    std::vector<uint8_t> expected = original;
    if (c.accepted) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output,
                  "file length= 8192\nwrite sram 64kbits at bank " + std::to_string(c.bank_num) + " ok\n");
        std::copy(data.begin(), data.end(), expected.begin() + c.bank_num * bank_bytes);
    } else {
        EXPECT_EQ(status, 0xFF);
        // There is no size line here: the bank number is judged before the file's length is
        // reported.
        EXPECT_EQ(output, "bank number error!!!\a\n");
        expect_only_the_header_read(decode_card(accesses()));
    }
    EXPECT_EQ(sram(), expected);
    EXPECT_EQ(fptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SramBankLimit,
    ::testing::Values(BankLimitCase{"bank_3_of_4", sim::Flash::win4, 32 * kb, 3, true},
                      BankLimitCase{"bank_4_of_4", sim::Flash::win4, 32 * kb, 4, false},
                      BankLimitCase{"bank_15_of_16", sim::Flash::mx16, 128 * kb, 15, true},
                      BankLimitCase{"bank_16_of_16", sim::Flash::mx16, 128 * kb, 16, false},
                      BankLimitCase{"bank_99_of_16", sim::Flash::mx16, 128 * kb, 99, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Banks a whole-SRAM load moves for a file size, with room for 4 and for 16
// banks; 0 means the file is refused. A file must fill whole 32 KB blocks
// with its whole 8 KB blocks and fit the SRAM; a tail behind the last whole
// 8 KB block is ignored.
struct LoadSizeCase {
    uint32_t size;
    unsigned banks_of_4;
    unsigned banks_of_16;
};

// The sizes sit on both sides of each limit. 40959 is four whole banks and a tail of 8191 bytes,
// so 4 banks load; one byte more makes five banks, which is no whole number of 32 KB blocks. 65536
// is 8 banks, too many for a room of 4. 139263 still counts as 16 banks, while 139264 makes 17.
const LoadSizeCase load_sizes[] = {
    {0, 0, 0},       {8191, 0, 0},    {8192, 0, 0},    {16384, 0, 0},  {32767, 0, 0},  {32768, 4, 4},
    {32816, 4, 4},   {40959, 4, 4},   {40960, 0, 0},   {49152, 0, 0},  {65536, 0, 8},  {98304, 0, 12},
    {131072, 0, 16}, {131120, 0, 16}, {139263, 0, 16}, {139264, 0, 0}, {262144, 0, 0},
};

// room is the number of banks on the cartridge and selects which column of sizes applies.
struct LoadSizeParam {
    LoadSizeCase sizes;
    uint16_t room;
};

// Pairs each of the 17 sizes with both rooms, which gives 34 cases.
std::vector<LoadSizeParam> load_size_params()
{
    std::vector<LoadSizeParam> params;
    for (uint16_t room : {uint16_t{4}, uint16_t{16}})
        for (const LoadSizeCase& c : load_sizes) params.push_back({c, room});
    return params;
}

void PrintTo(const LoadSizeParam& p, std::ostream* os)
{
    *os << p.sizes.size << " bytes, room for " << p.room;
}

class WholeSramLoadSize : public SramFixture, public ::testing::WithParamInterface<LoadSizeParam> {};

TEST_P(WholeSramLoadSize, AcceptsWholeBlocksThatFitAndLeavesSramUntouchedOtherwise)
{
    const LoadSizeParam& p = GetParam();
    unsigned banks = p.room == 4 ? p.sizes.banks_of_4 : p.sizes.banks_of_16;
    uint32_t sram_size = p.room * bank_bytes;
    start(flash_config(p.room == 4 ? sim::Flash::win4 : sim::Flash::mx16, sram_size));
    // Makes sure that the chosen flash chip really led the start-up to the room this case is
    // about.
    ASSERT_EQ(bank_size, p.room);
    std::vector<uint8_t> original = random_bytes(sram_size, 41);
    set_sram(original);
    std::vector<uint8_t> data = random_bytes(p.sizes.size, 42);
    write_bytes(path("load.sav"), data);
    command(cmd_load_all_sram, path("load.sav"));

    test::begin_capture();
    uint8_t status = write_all_sram_from_file();
    std::string output = test::end_capture();
    std::string length = "file length= " + std::to_string(p.sizes.size) + "\n";
    std::vector<uint8_t> expected = original;
    if (banks == 0) {
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(output, length + "filesize error!\a\n");
        // The cartridge has been enabled by the time the size is refused, but no bank selection
        // and no data byte follows.
        EXPECT_EQ(cart_writes(decode_card(accesses())).size(), 6u) << "only the enable sequence";
    } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, length + dots(banks) + load_all_message(banks));
        // The load overwrites bank_size with the number of banks in the file. With room for 16 and
        // a file of 65,536 bytes it is 8 afterwards, so the cartridge's own count is gone until
        // the next start-up.
        EXPECT_EQ(bank_size, banks);
        std::copy(data.begin(), data.begin() + banks * bank_bytes, expected.begin());
    }
    EXPECT_EQ(sram(), expected);
    EXPECT_EQ(fptr, nullptr);
}

// The names must be unique and made of letters, digits and underscores, for example
// room_16_size_65536.
INSTANTIATE_TEST_SUITE_P(Sizes, WholeSramLoadSize, ::testing::ValuesIn(load_size_params()),
                         [](const auto& param_info) {
                             return "room_" + std::to_string(param_info.param.room) + "_size_" +
                                    std::to_string(param_info.param.sizes.size);
                         });

class SramBankLoadSize : public SramFixture {};

// One bank loads only from a file of exactly 8,192 bytes; any other size
// is refused after the size line, before the file is opened.
TEST_F(SramBankLoadSize, OnlyExactly8192Bytes)
{
    for (uint32_t size : {0u, 1u, 8191u, 8192u, 8193u, 16384u, 32768u}) {
        SCOPED_TRACE(size);
        // Each size gets a new bench, so an accepted load cannot affect the sizes after it.
        start(flash_config(sim::Flash::mx16, 128 * kb));
        std::vector<uint8_t> original = random_bytes(128 * kb, size);
        set_sram(original);
        std::vector<uint8_t> data = random_bytes(size, 43);
        write_bytes(path("bank.sav"), data);
        command(cmd_load_sram_bank, path("bank.sav"), 6);

        test::begin_capture();
        uint8_t status = write_8k_sram_from_file();
        std::string output = test::end_capture();
        std::string length = "file length= " + std::to_string(size) + "\n";
        std::vector<uint8_t> expected = original;
        // Unlike the whole load, no tail is tolerated: 8193 is refused just like 8191. Bank 6
        // begins at 6 * 8192 = 49152.
        if (size == bank_bytes) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(output, length + "write sram 64kbits at bank 6 ok\n");
            std::copy(data.begin(), data.end(), expected.begin() + 6 * bank_bytes);
        } else {
            EXPECT_EQ(status, 0xFF);
            EXPECT_EQ(output, length + "filesize error!\a\n");
        }
        EXPECT_EQ(sram(), expected);
        EXPECT_EQ(fptr, nullptr);
    }
}

// Bench for transfers that must fail. It is started once per test, so several failing commands
// follow each other in the same run and each must leave the state usable for the next.
class SramTransferFailure : public SramFixture {
protected:
    void SetUp() override
    {
        SramFixture::SetUp();
        start(flash_config(sim::Flash::mx16, 128 * kb));
        original = random_bytes(128 * kb, 51);
        set_sram(original);
        // A name that exists but cannot be opened as a save file.
        std::filesystem::create_directory(path("a_directory"));
    }

    // Runs one transfer and returns its output; the status must be 0xFF and
    // no file may be left open.
    std::string fail(uint8_t (*routine)(), uint8_t code, const std::string& name, uint8_t bank_num = 0)
    {
        // routine has no parameters: code, name and bank number reach it only through the state
        // set here.
        command(code, name, bank_num);
        test::begin_capture();
        uint8_t status = routine();
        std::string output = test::end_capture();
        EXPECT_EQ(status, 0xFF);
        EXPECT_EQ(fptr, nullptr);
        return output;
    }

    std::vector<uint8_t> original;
};

TEST_F(SramTransferFailure, SaveToNameThatCannotBeCreated)
{
    // Three reasons for a failed open: the folder does not exist, the name is a directory, and the
    // name is empty.
    for (const std::string& name : {path("missing_dir/all.sav"), path("a_directory"), std::string()}) {
        SCOPED_TRACE(name);
        // No dot comes before the message, so the whole save gives up before it reports a block.
        EXPECT_EQ(fail(read_all_sram_to_file, cmd_save_all_sram, name), "open error !!!\a\n");
        // The one-bank save reads its bank before it creates the file.
        bench().clear();
        // Two lines, because the failed open is reported first and the one-bank command then adds
        // its own error.
        EXPECT_EQ(fail(read_8k_sram_to_file, cmd_save_sram_bank, name, 1),
                  "open error !!!\a\nwrite file 64kbits error\a\n");
        // 80 header bytes and 8,192 bank bytes, 8,272 reads in all. The accesses of the whole save
        // were cleared above and do not count.
        EXPECT_EQ(cart_reads(decode_card(accesses())).size(), header_bytes + bank_bytes);
    }
    EXPECT_FALSE(file_exists(path("missing_dir")));
    EXPECT_EQ(sram(), original);
}

// /dev/full accepts the open and refuses every write.
TEST_F(SramTransferFailure, SaveWithShortWrite)
{
    // The output has no dot, so the failure of the first block ends the save before that block is
    // reported.
    EXPECT_EQ(fail(read_all_sram_to_file, cmd_save_all_sram, "/dev/full"), "write file error\a\n");
    // The line about the open is absent here, which tells a failed write from a failed open.
    EXPECT_EQ(fail(read_8k_sram_to_file, cmd_save_sram_bank, "/dev/full", 3), "write file 64kbits error\a\n");
    EXPECT_EQ(sram(), original);
}

// A directory counts as no file; no name at all as well.
TEST_F(SramTransferFailure, LoadFromMissingFile)
{
    for (const std::string& name : {path("missing.sav"), path("a_directory"), std::string()}) {
        SCOPED_TRACE(name);
        // The look-up fails before there is a length to print, so the size line is absent.
        EXPECT_EQ(fail(write_all_sram_from_file, cmd_load_all_sram, name), "file not found!\a\n");
        // Bank 1 exists on this cartridge, so the message can only be about the file.
        EXPECT_EQ(fail(write_8k_sram_from_file, cmd_load_sram_bank, name, 1), "file not found!\a\n");
    }
    EXPECT_EQ(sram(), original);
}

}  // namespace
}  // namespace sram_test
