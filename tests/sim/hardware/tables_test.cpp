// The tables of flash chips and mappers that the models, config.toml and
// kfl14-sim take their facts from: each row is whole, no fact is claimed
// by two rows, and the models behave as their rows say.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/hardware/flash_kind.h"
#include "sim/hardware/mapper.h"
#include "sim/hardware/page_load.h"
#include "sim/hardware/sram.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Link;
using test::Pc;
using test::Rig;

// Uniqueness is checked through set inserts: `second` is false when the value is already there, so
// a duplicate fails at the second of the two rows, which SCOPED_TRACE names.
TEST(SimFlashTable, OneRowPerChipWithItsOwnNameAndCodes)
{
    std::set<sim::Flash> ids;
    std::set<std::string> names;
    std::set<std::pair<uint8_t, uint8_t>> codes;
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(ids.insert(kind.id).second);
        EXPECT_TRUE(names.insert(kind.name).second);
        // Both lookups are compared by address, so each must return this very row of the table and
        // not a copy or another row with the same key.
        EXPECT_EQ(&sim::flash_kind(kind.id), &kind);
        EXPECT_EQ(sim::flash_kind(kind.name), &kind);
        // The row for no chip is the only one that may be not present; it has no commands, and the
        // checks of codes and maker below do not apply to it.
        if (!kind.present()) {
            EXPECT_EQ(kind.id, sim::Flash::none);
            EXPECT_TRUE(kind.commands.empty());
            continue;
        }
        EXPECT_TRUE(codes.insert({kind.manufacturer, kind.device}).second);
        for (uint8_t code : {kind.manufacturer, kind.device}) {
            EXPECT_NE(code, 0x00)
                << "a code must differ from the high byte of a word and from an erased array";
            EXPECT_NE(code, 0xFF);
        }
        EXPECT_NE(kind.maker, nullptr);
        // The codes repeat after id_words words, so fewer than two would leave no word for the
        // device code.
        EXPECT_GE(kind.id_words, 2) << "the manufacturer and the device code";
        // The shift turns the command set's word addresses into byte addresses: 0 for a chip
        // addressed by bytes, 1 for one addressed by 16-bit words.
        EXPECT_LE(kind.command_shift, 1);
    }
    // A new chip must be added here as well: the comparison fails for a row too many as for one
    // too few.
    EXPECT_EQ(ids, (std::set<sim::Flash>{sim::Flash::none, sim::Flash::win4, sim::Flash::mx16}));
    EXPECT_EQ(sim::flash_kind("mx17"), nullptr);
}

TEST(SimFlashTable, SizesDivideIntoWholePages)
{
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        if (!kind.present()) continue;
        SCOPED_TRACE(kind.name);
        // has_single_bit is false for 0 too, so a size left unset in a row fails here.
        EXPECT_TRUE(std::has_single_bit(kind.capacity));
        EXPECT_TRUE(std::has_single_bit(kind.page_size));
        EXPECT_LE(kind.page_size, sim::PageLoad::largest_page);
        EXPECT_EQ(kind.capacity % kind.page_size, 0u);
        // pages() must agree with the two sizes: 512 KiB in pages of 256 bytes, for example, are
        // 2048 pages.
        EXPECT_EQ(kind.pages() * kind.page_size, kind.capacity);
        EXPECT_GE(kind.capacity, 2u * 0x4000) << "two ROM banks";
        // A sector size of 0 stands for a chip that erases no sectors; the test also keeps the
        // remainder below from dividing by 0.
        if (kind.sector_size != 0) {
            EXPECT_EQ(kind.capacity % kind.sector_size, 0u);
            EXPECT_EQ(kind.sector_size % kind.page_size, 0u);
        }
    }
}

TEST(SimFlashTable, CommandCodesAreUnambiguous)
{
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        SCOPED_TRACE(kind.name);
        // The key is the code together with after_80, so one code may serve once as a three-cycle
        // command and once as a six-cycle one, but not twice in the same place.
        std::set<std::pair<uint8_t, bool>> seen;
        bool erases_sectors = false;
        for (const sim::FlashCommand& c : kind.commands) {
            EXPECT_TRUE(seen.insert({c.code, c.after_80}).second) << std::hex << int(c.code);
            EXPECT_NE(c.code, 0x80) << "0x80 leads to the six-cycle commands";
            EXPECT_FALSE(c.anywhere && !c.after_80) << "the three-cycle codes are decoded at 5555";
            erases_sectors = erases_sectors || c.op == sim::FlashOp::sector_erase;
        }
        // This holds in both directions: a sector size without a sector erase command fails, and
        // so does the command without a size.
        EXPECT_EQ(erases_sectors, kind.sector_size != 0);
    }
}

// The cycles of a command of the chip's table, at the byte addresses its
// command set decodes.
std::vector<std::pair<uint32_t, uint8_t>> command_cycles(const sim::FlashKind& kind, sim::FlashOp op)
{
    for (const sim::FlashCommand& c : kind.commands) {
        if (c.op != op) continue;
        // With a shift of 1 the two addresses become 0xAAAA and 0x5554; with 0 they stay 0x5555
        // and 0x2AAA.
        uint32_t at_5555 = 0x5555u << kind.command_shift;
        uint32_t at_2aaa = 0x2AAAu << kind.command_shift;
        std::vector<std::pair<uint32_t, uint8_t>> cycles = {{at_5555, 0xAA}, {at_2aaa, 0x55}};
        // A three-cycle command is AA, 55, code; one after 0x80 is AA, 55, 80, AA, 55, code, with
        // the unlock pair sent twice.
        if (c.after_80) {
            cycles.push_back({at_5555, 0x80});
            cycles.push_back({at_5555, 0xAA});
            cycles.push_back({at_2aaa, 0x55});
        }
        cycles.push_back({at_5555, c.code});
        return cycles;
    }
    // ADD_FAILURE records the failure without leaving the caller, which then finds no cycles to
    // write and goes on.
    ADD_FAILURE() << kind.name << " has no such command";
    return {};
}

sim::Config chip_config(const sim::FlashKind& kind)
{
    // The ROM fills the whole chip, so every flash address has storage in the Rig; what is not set
    // here keeps Config's defaults.
    sim::Config c;
    c.flash = kind.id;
    c.rom_size = kind.capacity;
    return c;
}

// Each chip shows the codes of its row where its row says, and takes the
// bytes of one page of its row's size in a load.
TEST(SimFlashTable, TheChipsAnswerAsTheirRowsSay)
{
    for (const sim::FlashKind& kind : sim::flash_kinds()) {
        if (!kind.present()) continue;
        SCOPED_TRACE(kind.name);
        Rig rig(chip_config(kind), 0x00);
        Pc pc(rig.m(), Link::epp);
        for (auto [address, value] : command_cycles(kind, sim::FlashOp::identify))
            pc.flash_write(address, value);
        // The byte distance between two codes: 1 on a chip with shift 0, 2 with shift 1. With
        // id_words 2 and shift 1 the manufacturer's code is expected again at byte 4.
        uint32_t word = 1u << kind.command_shift;
        EXPECT_EQ(pc.flash_read(0), kind.manufacturer);
        EXPECT_EQ(pc.flash_read(word), kind.device);
        EXPECT_EQ(pc.flash_read(kind.id_words * word), kind.manufacturer) << "the codes repeat";
        // The chip must leave its identify mode first, or the load below would not start from
        // array reads.
        for (auto [address, value] : command_cycles(kind, sim::FlashOp::reset))
            pc.flash_write(address, value);
        EXPECT_EQ(rig.m().chip_mode(), sim::ChipMode::array);

        // A page other than the first, so that a load which ignored the page address would not
        // pass unseen as page 0; with 256-byte pages it starts at 0x500.
        uint32_t page = 5 * kind.page_size;
        for (auto [address, value] : command_cycles(kind, sim::FlashOp::program))
            pc.flash_write(address, value);
        // The bound is <= on purpose: the last write goes to page + page_size, the first byte of
        // the next page, and must give exactly one error.
        for (uint32_t n = 0; n <= kind.page_size; ++n) pc.flash_write(page + n, 0x00);
        EXPECT_EQ(rig.m().errors().size(), 1u) << "the byte after the page is another page's";
        // Reads after the load must add no error of their own.
        for (int n = 0; n < 8; ++n) pc.flash_read(0);
        EXPECT_EQ(rig.m().errors().size(), 1u);
        EXPECT_NE(rig.m().errors()[0].find(kind.part), std::string::npos) << rig.m().errors()[0];
    }
}

TEST(SimMapperTable, OneRowPerMapperInTheOrderOfItsNumber)
{
    std::set<std::string> names;
    size_t n = 0;
    int flash_rows = 0;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        SCOPED_TRACE(kind.name);
        // The table is in the order of the enum's values, so a new mapper's row belongs at the
        // position of its number; n also counts the rows for the check at the end.
        EXPECT_EQ(static_cast<size_t>(kind.id), n++);
        EXPECT_EQ(&sim::mapper_kind(kind.id), &kind);
        EXPECT_EQ(sim::mapper_kind(kind.name), &kind);
        EXPECT_TRUE(names.insert(kind.name).second);
        EXPECT_NE(kind.write, nullptr);
        EXPECT_NE(kind.windows, nullptr);
        // A mapper has handlers for both directions of its registers or for neither.
        EXPECT_EQ(kind.read_register == nullptr, kind.write_register == nullptr);
        EXPECT_NE(std::string(kind.description), "");
        EXPECT_TRUE(kind.ram_bits == 8 || kind.ram_bits == 4) << int(kind.ram_bits);
        if (kind.on_flash) {
            ++flash_rows;
            EXPECT_EQ(kind.rom_limit, 0u) << "the flash chip's capacity limits the ROM";
            EXPECT_TRUE(kind.cart_types.empty()) << "no mask ROM carries it";
        } else {
            // A limit of 0, which the flash row uses, is refused here because has_single_bit(0) is
            // false.
            EXPECT_TRUE(std::has_single_bit(kind.rom_limit));
            EXPECT_GE(kind.rom_limit, 2u * 0x4000);
            EXPECT_FALSE(kind.cart_types.empty());
        }
    }
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(flash_rows, 1);
    EXPECT_EQ(sim::mapper_kind("mbc6"), nullptr);
}

TEST(SimMapperTable, EachCartridgeTypeBelongsToOneMapper)
{
    // Maps each type to the first row that claims it; emplace keeps that entry and reports false
    // for a second claim.
    std::map<uint8_t, sim::Mapper> owner;
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        for (uint8_t type : kind.cart_types) {
            EXPECT_TRUE(owner.emplace(type, kind.id).second) << std::hex << int(type) << " twice";
            // ASSERT rather than EXPECT, since the next line dereferences the result.
            ASSERT_NE(sim::mapper_for_cart_type(type), nullptr);
            EXPECT_EQ(sim::mapper_for_cart_type(type)->id, kind.id) << std::hex << int(type);
        }
    }
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256. Types
    // that no row claims must find no mapper, not a default one.
    for (int type = 0; type < 256; ++type) {
        if (!owner.contains(static_cast<uint8_t>(type))) {
            EXPECT_EQ(sim::mapper_for_cart_type(static_cast<uint8_t>(type)), nullptr) << std::hex << type;
        }
    }
}

TEST(SimMapperTable, SramLimitsAreSizesTheSimulatorHas)
{
    auto is_size = [](uint32_t n) {
        for (uint32_t size : sim::sram_sizes)
            if (size == n) return true;
        return false;
    };
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        SCOPED_TRACE(kind.name);
        if (kind.own_ram != 0) {
            // RAM inside the mapper is all it reaches, less than a bank.
            EXPECT_EQ(kind.sram.limit, kind.own_ram);
            EXPECT_LT(kind.own_ram, sim::Sram::bank_size);
            EXPECT_FALSE(kind.on_flash);
            // The reach of such RAM does not depend on the ROM's size, so there is no second
            // limit.
            EXPECT_EQ(kind.large_rom, 0u);
            continue;
        }
        EXPECT_EQ(kind.ram_bits, 8) << "an SRAM chip keeps whole bytes";
        EXPECT_TRUE(is_size(kind.sram.limit));
        EXPECT_NE(std::string(kind.sram.reason), "");
        // A large_rom of 0 means that one SRAM limit holds for every ROM size.
        if (kind.large_rom == 0) continue;
        EXPECT_TRUE(is_size(kind.large_rom_sram.limit));
        EXPECT_LT(kind.large_rom_sram.limit, kind.sram.limit);
        // The threshold must be a size the mapper can have; the flash row, whose rom_limit is 0,
        // can therefore have none.
        EXPECT_LE(kind.large_rom, kind.rom_limit);
        // The two sides of the threshold: one byte below it the ordinary limit applies, from the
        // threshold itself on the smaller one.
        EXPECT_EQ(&kind.sram_reach(kind.large_rom - 1), &kind.sram);
        EXPECT_EQ(&kind.sram_reach(kind.large_rom), &kind.large_rom_sram);
    }
}

// A mapper's model reaches exactly the SRAM banks its row claims, on the
// largest SRAM there is; RAM inside the mapper shows as one bank.
TEST(SimMapperTable, TheModelsReachTheSramTheirRowsClaim)
{
    for (const sim::MapperKind& kind : sim::mapper_kinds()) {
        // The MBC7's save is an EEPROM behind its registers, no RAM.
        if (kind.id == sim::Mapper::mbc7) continue;
        // The flash row has no rom_limit of its own, so it is tried with 2 MiB on the mx16.
        std::vector<uint32_t> roms = {kind.on_flash ? 2048u * 1024 : kind.rom_limit};
        // Half the threshold lies below it, so a mapper with two limits is run once under each of
        // them.
        if (kind.large_rom != 0) roms.push_back(kind.large_rom / 2);
        for (uint32_t rom_size : roms) {
            uint32_t sram = kind.sram_reach(rom_size).limit;
            SCOPED_TRACE(std::string(kind.name) + " rom " + std::to_string(rom_size));
            sim::Config c;
            c.flash = kind.on_flash ? sim::Flash::mx16 : sim::Flash::none;
            c.mapper = kind.id;
            c.rom_size = rom_size;
            // The SRAM may be larger than the row's limit: a model that selects banks beyond its
            // claim then shows them instead of being held back by the chip's size.
            c.sram_size = kind.own_ram != 0 ? kind.own_ram : sim::sram_sizes.back();
            Rig rig(c, 0x00);
            Pc pc(rig.m(), Link::epp);
            pc.cart_write(0x0000, 0x0A);
            pc.cart_write(0x6000, 0x01);  // MBC1: bank the RAM
            // A set, so that bank numbers which the mapper folds together count once: if only two
            // bits are decoded, the 16 writes show 4 banks.
            std::set<uint32_t> shown;
            for (uint8_t bank = 0; bank < 16; ++bank) {
                pc.cart_write(0x4000, bank);
                if (rig.m().sram_readable()) shown.insert(rig.m().sram_bank());
            }
            // With banks of 8 KiB a limit of 32 KiB must show 4. A mapper's own RAM is smaller
            // than a bank and would divide to 0, hence the explicit 1.
            EXPECT_EQ(shown.size(), kind.own_ram != 0 ? 1u : sram / sim::Sram::bank_size);
        }
    }
}

}  // namespace
