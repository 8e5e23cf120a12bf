// The tests' model of the card's protocol agrees with itself and with the
// simulator, in both link modes: the card the PC's cycles drive is the card
// the decoder reads back from the accesses, the link's golden traces are
// the card cycles they stand for, and a trace is read exactly as the
// tool writes it.
#include "tests/support/card_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "sim/hardware/machine.h"
#include "tests/support/benches.h"
#include "tests/support/golden_trace.h"
#include "tests/support/sim_fixture.h"

namespace {

using test::Access;
using test::CardOp;
using test::Link;

// Passes every access on to the machine and records it.
class RecordingPort final : public test::Port {
public:
    explicit RecordingPort(sim::Machine& machine) : m_(machine) {}
    uint8_t in(uint16_t address) override
    {
        const uint8_t value = m_.in(address);
        accesses.push_back(test::in(address, value));
        return value;
    }
    void out(uint16_t address, uint8_t value) override
    {
        accesses.push_back(test::out(address, value));
        m_.out(address, value);
    }
    std::vector<Access> accesses;

private:
    sim::Machine& m_;
};

using test::read_op;
using test::reg_op;
using test::write_op;

class CardProtocol : public testing::TestWithParam<Link> {};

TEST_P(CardProtocol, TheDecoderSeesTheCardThePcDrove)
{
    test::Rig rig(test::flash_cart(sim::Flash::mx16));
    for (size_t k = 0; k < rig.rom.size(); ++k) rig.rom[k] = static_cast<uint8_t>(k * 7 + (k >> 14));
    RecordingPort port(rig.m());
    test::Pc pc(port, GetParam());

    pc.cart_write(0x2000, 5);
    const uint8_t byte = pc.cart_read(0x4123);
    pc.cart_write(0x0000, 0x0A);
    pc.set(2, 0x81);
    pc.address(0xA0FE);
    pc.select(3);
    for (uint8_t v : std::initializer_list<uint8_t>{0x11, 0x22, 0x33}) pc.write(v);

    EXPECT_EQ(byte, rig.rom[5 * 0x4000 + 0x123]);
    EXPECT_EQ(rig.sram[0xFE], 0x11);
    EXPECT_EQ(rig.sram[0xFF], 0x22);
    EXPECT_EQ(rig.sram[0x00], 0x33) << "the card advances only the low address byte";

    test::CardState end;
    // One line per cartridge cycle: its register writes, then the cycle.
    const std::vector<CardOp> expected = {
        reg_op(2, 0x80),
        reg_op(0, 0x00),
        reg_op(1, 0x20),
        write_op(0x2000, 0x05),
        reg_op(2, 0x80),
        reg_op(0, 0x23),
        reg_op(1, 0x41),
        read_op(0x4123, byte),
        reg_op(2, 0x80),
        reg_op(0, 0x00),
        reg_op(1, 0x00),
        write_op(0x0000, 0x0A),
        reg_op(2, 0x81),
        reg_op(0, 0xFE),
        reg_op(1, 0xA0),
        write_op(0xA0FE, 0x11, 0x81),
        write_op(0xA0FF, 0x22, 0x81),
        write_op(0xA000, 0x33, 0x81),
    };
    EXPECT_EQ(test::decode_card(port.accesses, 0x378, &end), expected);
    const sim::CardRegisters card = rig.m().card_registers();
    EXPECT_EQ(end.selected, card.index);
    EXPECT_EQ(end.mode, card.mode);
    EXPECT_EQ(end.address, card.address_high << 8 | card.address_low);
    EXPECT_TRUE(rig.m().errors().empty()) << rig.m().errors().front();
}

// Every section of the golden traces is the card cycles its "# the card:"
// line names, and both modes hold the same procedures.
TEST_P(CardProtocol, EveryGoldenSectionIsTheCardCyclesItNames)
{
    const std::vector<test::GoldenSection>& sections = test::golden_sections(GetParam());
    ASSERT_FALSE(sections.empty());
    for (const test::GoldenSection& s : sections) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(s.steps.empty());
        EXPECT_NE(s.card, "") << "the section names no card cycles";
        EXPECT_EQ(test::card_summary(s.steps), s.card);
    }
    for (const test::GoldenSection& s : test::golden_sections(Link::spp)) {
        if (s.name != "register 1 written and read back") {
            EXPECT_FALSE(test::golden_trace(Link::epp, s.name).empty()) << s.name;
        }
    }
    const std::vector<test::Step> init = test::golden_trace(GetParam(), "init_port");
    ASSERT_FALSE(init.empty());
    EXPECT_TRUE(init.front().write && init.front().address == 0x379 && init.front().value == 0x01)
        << "the time-out cleared first";
}

// A run's accesses replayed on the same card at the same start give the
// same card; a read that gives another value is named.
TEST_P(CardProtocol, AReplayMakesTheSameCardAndNamesTheFirstReadThatDiffers)
{
    test::Rig first(test::flash_cart(sim::Flash::win4));
    RecordingPort port(first.m());
    test::Pc pc(port, GetParam());
    pc.cart_write(0x2000, 3);
    pc.cart_read(0x4000);
    pc.set(1, 0x5A);

    test::Rig second(test::flash_cart(sim::Flash::win4));
    EXPECT_TRUE(test::replay(port.accesses, second.m()));
    EXPECT_EQ(second.m().save_state(), first.m().save_state());

    std::vector<Access> changed = port.accesses;
    size_t read_at = 0;
    while (changed[read_at].write) ++read_at;
    changed[read_at].value ^= 0x01;
    test::Rig third(test::flash_cart(sim::Flash::win4));
    const testing::AssertionResult result = test::replay(changed, third.m());
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("access " + std::to_string(read_at + 1) + " ("),
              std::string::npos)
        << result.message();
}

INSTANTIATE_TEST_SUITE_P(Links, CardProtocol, testing::Values(Link::spp, Link::epp),
                         [](const testing::TestParamInfo<Link>& p) {
                             return std::string(test::link_name(p.param));
                         });

TEST(Trace, ReadsExactlyTheLinesTheToolWrites)
{
    std::vector<Access> accesses;
    std::string error;
    ASSERT_TRUE(test::parse_trace("out 0x037a 0x01\nin 0x0379 0x78\nout 0xfffb 0xff\n", accesses, error))
        << error;
    EXPECT_EQ(accesses,
              (std::vector<Access>{test::out(0x37A, 0x01), test::in(0x379, 0x78), test::out(0xFFFB, 0xFF)}));
    for (const Access& a : accesses) {
        std::ostringstream line;
        line << a;
        std::vector<Access> again;
        ASSERT_TRUE(test::parse_trace(line.str() + "\n", again, error)) << error;
        EXPECT_EQ(again, std::vector<Access>{a});
    }

    const std::string not_lines[] = {
        "out 0x37a 0x01",        "out 0x037A 0x01", "out 0x037a 0x1",
        "in 0x0379 0x178",       "in  0x0379 0x78", "read 0x0379 0x78",
        "out 0x037a 0x01 extra", "out 0x037a",      "",
        "0x037a 0x01",
    };
    for (const std::string& line : not_lines) {
        SCOPED_TRACE(line);
        std::vector<Access> some;
        error.clear();
        EXPECT_FALSE(test::parse_trace("out 0x0378 0x00\n" + line + "\n", some, error));
        EXPECT_NE(error.find("trace line 2 "), std::string::npos) << error;
    }
}

}  // namespace
