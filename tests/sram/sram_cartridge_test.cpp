// The SRAM commands on mask-ROM cartridges, as their mappers bank the RAM:
// an MBC1 shows RAM bank 0 at 0xA000 whatever 0x4000 holds until its
// banking mode is 1; an MBC2 has 512 cells of four bits of its own, seen
// again every 512 bytes through the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/state.h"
#include "sram/sram_access.h"
#include "sram/sram_transfer.h"
#include "tests/sram/sram_fixture.h"

namespace sram_test {
namespace {

constexpr uint32_t bank_bytes = 8192;
constexpr uint32_t mbc2_cells = 512;

std::vector<uint8_t> slice(const std::vector<uint8_t>& data, size_t from, size_t count)
{
    return {data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + count)};
}

sim::Config mask(sim::Mapper mapper, uint32_t rom_size, uint32_t sram_size)
{
    return test::mask_cart(mapper, rom_size, sram_size);
}

// Runs one SRAM routine with standard output captured.
std::string run(uint8_t (*routine)(), uint8_t& status)
{
    test::begin_capture();
    status = routine();
    return test::end_capture();
}

struct MapperCase {
    const char* name;
    sim::Mapper mapper;
    uint8_t type;
};
void PrintTo(const MapperCase& c, std::ostream* os) { *os << c.name; }

class MaskSramBanks : public SramFixture, public ::testing::WithParamInterface<MapperCase> {
protected:
    void SetUp() override
    {
        start(mask(GetParam().mapper, 512 * kb, 32 * kb), GetParam().type);
        ASSERT_EQ(bank_size, 4);
        original = random_bytes(32 * kb, 61);
        set_sram(original);
    }
    std::vector<uint8_t> original;
};

// "-bsa" saves banks 0 to 3 in order; "-lsa" puts each bank of the file in
// its own bank.
TEST_P(MaskSramBanks, WholeSaveAndLoadMoveEveryBank)
{
    uint8_t status = 0xEE;
    command(cmd_save_all_sram, path("all.sav"));
    EXPECT_EQ(run(read_all_sram_to_file, status), ".sram 256kbits saved\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_bytes(path("all.sav")), original);

    const std::vector<uint8_t> file = random_bytes(32 * kb, 62);
    write_bytes(path("load.sav"), file);
    next_run();
    command(cmd_load_all_sram, path("load.sav"));
    EXPECT_EQ(run(write_all_sram_from_file, status), "file length= 32768\n.write sram 256kbits ok\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sram(), file);
}

// "-bsN" saves bank N and "-lsN" loads bank N, leaving the others.
TEST_P(MaskSramBanks, OneBankCommandsMoveTheirBank)
{
    for (uint8_t n = 0; n < 4; ++n) {
        SCOPED_TRACE("bank " + std::to_string(n));
        uint8_t status = 0xEE;
        next_run();
        command(cmd_save_sram_bank, path("bank.sav"), n);
        EXPECT_EQ(run(read_8k_sram_to_file, status),
                  ".sram 64kbits saved from bank " + std::to_string(n) + "\n");
        EXPECT_EQ(read_bytes(path("bank.sav")), slice(original, n * bank_bytes, bank_bytes));

        const std::vector<uint8_t> file = random_bytes(bank_bytes, 70u + n);
        write_bytes(path("load.sav"), file);
        next_run();
        command(cmd_load_sram_bank, path("load.sav"), n);
        EXPECT_EQ(run(write_8k_sram_from_file, status),
                  "file length= 8192\nwrite sram 64kbits at bank " + std::to_string(n) + " ok\n");
        std::copy(file.begin(), file.end(), original.begin() + n * bank_bytes);
        EXPECT_EQ(sram(), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Mappers, MaskSramBanks,
                         ::testing::Values(MapperCase{"mbc1_spp", sim::Mapper::mbc1, spp},
                                           MapperCase{"mbc1_epp", sim::Mapper::mbc1, epp},
                                           MapperCase{"mbc3", sim::Mapper::mbc3, epp},
                                           MapperCase{"mbc5", sim::Mapper::mbc5, epp}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class Mbc1BankingMode : public SramFixture {};

// On an MBC1 of 1 MB and more, banking mode 1 shows bank BANK2 << 5 in the
// lower ROM window, where the next run reads the header. end_sram_bank puts
// mode 0 back with one write, 0x00 at 0x6000, and only after an
// enable_sram_bank.
TEST_F(Mbc1BankingMode, EndOfAnSramCommandShowsRomBank0Again)
{
    start(mask(sim::Mapper::mbc1, 2048 * kb, 8 * kb));
    end_sram_bank();
    EXPECT_TRUE(decode_card(accesses()).empty()) << "no SRAM command ran";

    uint8_t status = 0xEE;
    command(cmd_save_sram_bank, path("bank3.sav"), 3);
    run(read_8k_sram_to_file, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(bench().machine().lower_rom_bank(), 0x60u);
    const size_t written = cart_writes(decode_card(accesses())).size();
    end_sram_bank();
    std::vector<CardOp> writes = cart_writes(decode_card(accesses()));
    ASSERT_EQ(writes.size(), written + 1);
    EXPECT_EQ(writes.back(), test::write_op(0x6000, 0x00));
    EXPECT_EQ(bench().machine().lower_rom_bank(), 0u);
    const size_t made = accesses().size();
    end_sram_bank();
    EXPECT_EQ(accesses().size(), made) << "once per enable";
}

// An MBC2 cartridge's save: 512 cells of four bits. A save file holds each
// cell in the low four bits of its byte, the upper four as the cartridge
// drives them (1s here), and the 512 cells again and again: 16 times in a
// bank, 64 times in a whole-SRAM file. A load writes every copy in turn, so
// the cells end as the file's last copy has them.
class Mbc2Sram : public SramFixture {
protected:
    void SetUp() override
    {
        start(mask(sim::Mapper::mbc2, 256 * kb, mbc2_cells));
        ASSERT_EQ(bank_size, 4);
        cells = random_bytes(mbc2_cells, 81);
        for (uint8_t& cell : cells) cell &= 0x0F;
        set_sram(cells);
    }
    // The bytes count times 512 cells read as.
    std::vector<uint8_t> as_read(const std::vector<uint8_t>& of, uint32_t count) const
    {
        std::vector<uint8_t> bytes;
        for (uint32_t n = 0; n < count; ++n)
            for (uint8_t cell : of) bytes.push_back(static_cast<uint8_t>(0xF0 | cell));
        return bytes;
    }
    std::vector<uint8_t> cells;
};

TEST_F(Mbc2Sram, WholeSaveAndLoadKeepEveryCell)
{
    uint8_t status = 0xEE;
    command(cmd_save_all_sram, path("all.sav"));
    EXPECT_EQ(run(read_all_sram_to_file, status), ".sram 256kbits saved\n");
    EXPECT_EQ(read_bytes(path("all.sav")), as_read(cells, 64));

    set_sram(std::vector<uint8_t>(mbc2_cells, 0x05));
    next_run();
    command(cmd_load_all_sram, path("all.sav"));
    EXPECT_EQ(run(write_all_sram_from_file, status), "file length= 32768\n.write sram 256kbits ok\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sram(), cells);
}

TEST_F(Mbc2Sram, EveryBankIsTheSameCells)
{
    uint8_t status = 0xEE;
    command(cmd_save_sram_bank, path("bank2.sav"), 2);
    run(read_8k_sram_to_file, status);
    EXPECT_EQ(read_bytes(path("bank2.sav")), as_read(cells, 16));

    set_sram(std::vector<uint8_t>(mbc2_cells, 0x00));
    next_run();
    command(cmd_load_sram_bank, path("bank2.sav"), 0);
    EXPECT_EQ(run(write_8k_sram_from_file, status), "file length= 8192\nwrite sram 64kbits at bank 0 ok\n");
    EXPECT_EQ(sram(), cells);
}

TEST_F(Mbc2Sram, TheLastCopyInAFileIsWhatTheCellsKeep)
{
    std::vector<uint8_t> file = as_read(cells, 16);
    const std::vector<uint8_t> last = random_bytes(mbc2_cells, 82);
    std::copy(last.begin(), last.end(), file.end() - mbc2_cells);
    write_bytes(path("bank.sav"), file);
    uint8_t status = 0xEE;
    command(cmd_load_sram_bank, path("bank.sav"), 1);
    run(write_8k_sram_from_file, status);
    std::vector<uint8_t> expected = last;
    for (uint8_t& cell : expected) cell &= 0x0F;
    EXPECT_EQ(sram(), expected);
}

}  // namespace
}  // namespace sram_test
