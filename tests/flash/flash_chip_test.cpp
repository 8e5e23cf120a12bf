// The driver's chip table: one row per chip with the chip's published
// codes and sizes, found from eeprom_type, and routines that work the chip
// of their row on the simulated card.
#include "flash/flash_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "common/state.h"
#include "flash/detect.h"
#include "tests/flash/flash_fixture.h"
#include "tests/support/images.h"

namespace flash_test {
namespace {

// The chips as their makers publish them.
struct ChipFacts {
    uint8_t eeprom_type;
    const char* maker;
    unsigned mbit;
    uint8_t manufacturer_code;
    uint8_t device_code;
    uint16_t device_code_adr;  // byte address on the cartridge's 8-bit bus
    uint32_t sram_bytes;       // of the flash cartridge that carries the chip
    sim::Flash model;
};

const ChipFacts chip_facts[] = {
    // Winbond W29C040, 512 K x 8: codes at bytes 0 and 1.
    {.eeprom_type = 4,
     .maker = "Winbond",
     .mbit = 4,
     .manufacturer_code = 0xDA,
     .device_code = 0x46,
     .device_code_adr = 0x0001,
     .sram_bytes = 32 * kb,
     .model = sim::Flash::win4},
    // Macronix MX29F1610, 1 M x 16 on an 8-bit bus: codes at words 0 and 1.
    {.eeprom_type = 16,
     .maker = "Macronix",
     .mbit = 16,
     .manufacturer_code = 0xC2,
     .device_code = 0xF1,
     .device_code_adr = 0x0002,
     .sram_bytes = 128 * kb,
     .model = sim::Flash::mx16},
};

static_assert(find_chip(0) == nullptr, "eeprom_type 0 is no chip");
static_assert(find_chip(4) == &winbond_chip);
static_assert(find_chip(16) == &macronix_chip);

TEST(FlashChipTable, EveryRowHoldsItsChipsPublishedFacts)
{
    ASSERT_EQ(std::size(flash_chips), std::size(chip_facts));
    for (const ChipFacts& facts : chip_facts) {
        SCOPED_TRACE(facts.maker);
        const flash_chip* chip = find_chip(facts.eeprom_type);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->eeprom_type, facts.eeprom_type);
        EXPECT_EQ(chip->name, std::string(facts.maker) + " " + std::to_string(facts.mbit) + "-Mbit");
        EXPECT_EQ(chip->manufacturer_code, facts.manufacturer_code);
        EXPECT_EQ(chip->device_code, facts.device_code);
        EXPECT_EQ(chip->device_code_adr, facts.device_code_adr);
        EXPECT_EQ(chip->capacity, facts.mbit * 1024u * 1024u / 8u);
        EXPECT_EQ(chip->backup_banks * 0x4000u, chip->capacity) << "a whole backup is the whole chip";
        EXPECT_EQ(chip->sram_banks * 8u * kb, facts.sram_bytes);
    }
}

// Only the two chip numbers find a row; 0, no chip, and every other value
// find none.
TEST(FlashChipTable, OnlyTheChipNumbersFindARow)
{
    std::set<const flash_chip*> rows;
    for (unsigned type = 0; type <= 0xFF; ++type) {
        const flash_chip* chip = find_chip(static_cast<uint8_t>(type));
        if (type == 4 || type == 16) {
            ASSERT_NE(chip, nullptr) << type;
            EXPECT_EQ(chip->eeprom_type, type);
            EXPECT_TRUE(rows.insert(chip).second) << "two numbers find one row";
        } else {
            EXPECT_EQ(chip, nullptr) << type;
        }
    }
    reset_state();
    EXPECT_EQ(found_chip(), nullptr);
    eeprom_type = 16;
    EXPECT_EQ(found_chip(), &macronix_chip);
}

class FlashChipRow : public ::testing::TestWithParam<ChipFacts> {};

// Detection on the row's chip names the row, and its display shows the
// row's codes.
TEST_P(FlashChipRow, DetectionFindsTheRowAndItsDisplayShowsItsCodes)
{
    const ChipFacts& facts = GetParam();
    Rig rig(flash_config(facts.model), epp);
    ASSERT_EQ(check_eeprom(), 0);
    ASSERT_EQ(found_chip(), find_chip(facts.eeprom_type));
    char codes[64];
    std::snprintf(codes, sizeof codes, "Manufacturer Code : %x\nDevice Code : %x\n",
                  found_chip()->manufacturer_code, found_chip()->device_code);
    test::begin_capture();
    found_chip()->id();
    EXPECT_EQ(test::end_capture().substr(0, std::strlen(codes)), codes);
}

TEST_P(FlashChipRow, EraseBlanksTheWholeChip)
{
    const ChipFacts& facts = GetParam();
    Rig rig(flash_config(facts.model), epp);
    eeprom_type = facts.eeprom_type;
    const flash_chip* chip = found_chip();
    ASSERT_NE(chip, nullptr);
    ASSERT_EQ(rig.rom().size(), chip->capacity);
    std::fill(rig.rom().begin(), rig.rom().end(), 0x00);
    test::begin_capture();
    EXPECT_EQ(chip->erase(), 0);
    test::end_capture();
    EXPECT_TRUE(std::all_of(rig.rom().begin(), rig.rom().end(), [](uint8_t v) { return v == 0xFF; }));
}

// A bank written over old contents: the chip whose row asks for an erase
// first cannot set the bits that are clear, the other takes the bank.
TEST_P(FlashChipRow, EraseBeforeWriteSaysWhetherOldContentsStopAWrite)
{
    const ChipFacts& facts = GetParam();
    Rig rig(flash_config(facts.model), epp);
    eeprom_type = facts.eeprom_type;
    const flash_chip* chip = found_chip();
    ASSERT_NE(chip, nullptr);
    std::fill(rig.rom().begin(), rig.rom().end(), 0x00);
    const std::vector<uint8_t> bank = test::random_bytes(0x4000, 7);
    std::memcpy(mix.buffer, bank.data(), bank.size());
    test::begin_capture();
    const uint8_t result = chip->write_16k(3);
    test::end_capture();
    EXPECT_EQ(result == 0, !chip->erase_before_write);
    if (result == 0) {
        EXPECT_TRUE(std::equal(bank.begin(), bank.end(), rig.rom().begin() + 3 * 0x4000));
    }

    std::fill(rig.rom().begin(), rig.rom().end(), 0xFF);
    test::begin_capture();
    EXPECT_EQ(chip->write_16k(3), 0) << "on an erased chip";
    test::end_capture();
    EXPECT_TRUE(std::equal(bank.begin(), bank.end(), rig.rom().begin() + 3 * 0x4000));
}

INSTANTIATE_TEST_SUITE_P(Flash, FlashChipRow, ::testing::ValuesIn(chip_facts),
                         [](const auto& tp) { return std::string(tp.param.maker); });

}  // namespace
}  // namespace flash_test
