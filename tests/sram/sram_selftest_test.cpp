/*
 * Checks the SRAM self-test at two levels: the pattern generator by itself, then the two commands
 * on simulated cartridges. A command test builds a bench with start, sets the inputs with command
 * and runs the routine under capture, then compares the printed text, the status, the SRAM storage
 * or the decoded bus cycles. Tests with a second run go through next_run, which keeps the SRAM
 * contents but drops the earlier accesses, so the counts cover just the last command.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/state.h"
#include "sram/self_test.h"
#include "tests/sram/sram_fixture.h"

namespace sram_test {
namespace {

struct PatternByte {
    uint16_t offset;
    unsigned byte;
    uint8_t value;
};

// Words of offset + k, low byte first.
TEST(GenPat, WordsCountUpFromTheOffset)
{
    // Word 8191 is 3 + 8191 = 8194 = 0x2002, so the generator has to fill 8,192 words, twice what
    // one 8 KB bank holds.
    gen_pat(3);
    EXPECT_EQ(mix.bufferx[0], 0x0003);
    EXPECT_EQ(mix.bufferx[1], 0x0004);
    EXPECT_EQ(mix.bufferx[8191], 0x2002);

    // Byte n belongs to word n / 2 and is its high byte when n is odd. For offset 15, bytes 8190
    // and 8191 are word 4095: 15 + 4095 = 0x100E, hence 0x0E and 0x10. Offset 0xFFFF wraps at 16
    // bits, so its word 1 is 0x0000.
    const PatternByte bytes[] = {
        {0, 0, 0x00},      {0, 1, 0x00},      {0, 2, 0x01},     {0, 3, 0x00},     {0, 4, 0x02},
        {0, 5, 0x00},      {0, 510, 0xFF},    {0, 511, 0x00},   {0, 512, 0x00},   {0, 513, 0x01},
        {1, 0, 0x01},      {1, 2, 0x02},      {15, 8190, 0x0E}, {15, 8191, 0x10}, {0xFFFF, 2, 0x00},
        {0xFFFF, 3, 0x00}, {0xFFFF, 0, 0xFF},
    };
    for (const PatternByte& b : bytes) {
        SCOPED_TRACE(testing::Message() << "offset " << b.offset << " byte " << b.byte);
        gen_pat(b.offset);
        EXPECT_EQ(mix.buffer[b.byte], b.value);
    }
}

struct GoodSramCase {
    const char* name;
    sim::Flash flash;
    uint32_t sram_size;
    uint8_t type;
    unsigned banks;
    const char* output;
};

// googletest finds this overload through the argument's namespace; without it a failing case would
// be printed as raw bytes.
void PrintTo(const GoodSramCase& c, std::ostream* os) { *os << c.name; }

class SramSelfTestGood : public SramFixture, public ::testing::WithParamInterface<GoodSramCase> {};

TEST_P(SramSelfTestGood, WriteAndVerifyPasses)
{
    const GoodSramCase& c = GetParam();
    start(flash_config(c.flash, c.sram_size), c.type);
    // Random contents first, so a pattern found afterwards must come from the command's own
    // writes.
    set_sram(random_bytes(c.sram_size, 61));
    command(cmd_test_sram_write, "");
    // 0xEE is neither of the two results, so the check below also proves that the status was set.
    uint8_t status = 0xEE;
    EXPECT_EQ(capture(test_sram_wv, status), c.output);
    EXPECT_EQ(status, 0);
    // Looks at the simulated storage directly and so does not depend on the command's own verify.
    EXPECT_TRUE(holds_pattern(sram(), c.banks));
}

INSTANTIATE_TEST_SUITE_P(Cartridges, SramSelfTestGood,
                         ::testing::Values(GoodSramCase{"winbond_spp", sim::Flash::win4, 32 * kb, spp, 4,
                                                        "256k sram pattern written\n256k sram verify ok\n"},
                                           GoodSramCase{"macronix_epp", sim::Flash::mx16, 128 * kb, epp, 16,
                                                        "1M sram pattern written\n1M sram verify ok\n"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct BadSramCase {
    const char* name;
    sim::Flash flash;
    uint32_t sram_size;
    bool stuck;
    const char* output;
};

void PrintTo(const BadSramCase& c, std::ostream* os) { *os << c.name; }

class SramSelfTestBad : public SramFixture, public ::testing::WithParamInterface<BadSramCase> {};

// Banks sharing storage hold the pattern of a later bank, and a missing
// SRAM holds none: the compare fails at the first byte of bank 0, after
// the one block of the first page (EPP), and leaves the mode register at
// 0x81.
TEST_P(SramSelfTestBad, WriteAndVerifyFailsAtFirstByte)
{
    const BadSramCase& c = GetParam();
    sim::Config config = flash_config(c.flash, c.sram_size);
    // The fault has to be in the configuration before start, which builds the bench from it.
    config.faults.sram_bank_stuck = c.stuck;
    start(config);
    command(cmd_test_sram_write, "");
    uint8_t status = 0;
    EXPECT_EQ(capture(test_sram_wv, status), c.output);
    EXPECT_EQ(status, 0xFF);

    std::vector<CardOp> ops = decode_card(accesses());
    std::vector<CardOp> reads = cart_reads(ops);
    ASSERT_EQ(reads.size(), 256u);
    EXPECT_EQ(reads[0].address, 0xA000);
    EXPECT_EQ(reads.back().address, 0xA0FF);
    // The last operation on the card is the last read: no register write follows the failed
    // compare.
    EXPECT_EQ(ops.back(), reads.back());
    // The loop keeps the latest write to register 2. If there were none, the zero-initialised
    // value would fail the check.
    CardOp last_mode{};
    for (const CardOp& op : ops)
        if (op.kind == CardOp::reg_write && op.reg == 2) last_mode = op;
    EXPECT_EQ(last_mode.value, 0x81);
}

// Word 0 of bank b is b, so the pattern of a later bank left in bank 0 differs at once: bank 15
// would leave 0x0F where 0x00 is expected.
INSTANTIATE_TEST_SUITE_P(
    Cartridges, SramSelfTestBad,
    ::testing::Values(BadSramCase{"bank_register_stuck_16", sim::Flash::mx16, 128 * kb, true,
                                  "1M sram pattern written\nsram verify error!\a\n"},
                      BadSramCase{"bank_register_stuck_4", sim::Flash::win4, 32 * kb, true,
                                  "256k sram pattern written\nsram verify error!\a\n"},
                      BadSramCase{"32k_sram_tested_as_16_banks", sim::Flash::mx16, 32 * kb, false,
                                  "1M sram pattern written\nsram verify error!\a\n"},
                      BadSramCase{"no_sram", sim::Flash::mx16, 0, false,
                                  "1M sram pattern written\nsram verify error!\a\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class SramSelfTest : public SramFixture {};

// "-ts" writes nothing: it passes on what an earlier "-tsf" left, in a new
// run, and fails on anything else.
TEST_F(SramSelfTest, VerifyOnlyAfterWriteAndVerify)
{
    start(flash_config(sim::Flash::mx16, 128 * kb), spp);
    set_sram(random_bytes(128 * kb, 71));
    uint8_t status = 0xEE;
    command(cmd_test_sram, "");
    EXPECT_EQ(capture(test_sram_v, status), "sram verify error!\a\n");
    EXPECT_EQ(status, 0xFF);

    next_run();
    command(cmd_test_sram_write, "");
    EXPECT_EQ(capture(test_sram_wv, status), "1M sram pattern written\n1M sram verify ok\n");
    EXPECT_EQ(status, 0);
    // A copy, because sram() returns a reference to the live storage and would otherwise be
    // compared with itself.
    std::vector<uint8_t> written = sram();

    next_run();
    command(cmd_test_sram, "");
    EXPECT_EQ(capture(test_sram_v, status), "1M sram verify ok\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sram(), written);
    // Only the enable sequence and the sixteen bank selections are written.
    EXPECT_EQ(cart_writes(decode_card(accesses())).size(), 6u + 16u);
    EXPECT_EQ(cart_reads(decode_card(accesses())).size(), 16 * bank_bytes);
}

// One wrong byte in bank 2 ends the compare with its page, which an EPP
// burst reads as one block; later pages and banks are not read.
TEST_F(SramSelfTest, SingleWrongByteStopsTheCompare)
{
    start(flash_config(sim::Flash::mx16, 128 * kb));
    uint8_t status = 0;
    command(cmd_test_sram_write, "");
    capture(test_sram_wv, status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> bad = sram();
    // The XOR flips one bit, so the byte is sure to differ from the pattern whatever its value
    // was.
    bad[2 * bank_bytes + 1000] ^= 0x10;
    set_sram(bad);

    next_run();
    command(cmd_test_sram, "");
    EXPECT_EQ(capture(test_sram_v, status), "sram verify error!\a\n");
    EXPECT_EQ(status, 0xFF);
    std::vector<CardOp> reads = cart_reads(decode_card(accesses()));
    // Banks 0 and 1 are read whole, 16,384 bytes. Byte 1000 of bank 2 lies in its fourth 256-byte
    // page (768 to 1023), so 1,024 more follow.
    ASSERT_EQ(reads.size(), 2 * bank_bytes + 1024);
    EXPECT_EQ(reads.back().address, 0xA000 + 1023);
}

}  // namespace
}  // namespace sram_test
