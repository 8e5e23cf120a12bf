// A card that stops answering in EPP mode: where the link asks the port
// about time-outs (once per page burst, once per single read, never per
// byte of a burst, never during the probe or in SPP mode), and how the run
// then ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/state.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "process/signals.h"

namespace {

// A port that reads back the card's two address registers while the card
// answers, and times out every EPP cycle once it is gone. Counts the
// link's questions.
class Port final : public Backend {
public:
    // The port is in use for exactly as long as this object lives; platform_use gets a plain
    // pointer to a fixture member.
    Port() { platform_use(this); }
    ~Port() override { platform_use(nullptr); }

    uint8_t in(uint16_t address) override
    {
        // A cycle on a lost card still returns a byte, 0xFF, so the value alone cannot tell the
        // link that the card is gone.
        if (address == 0x37C) return epp_cycle() ? registers_[index_] : 0xFF;
        // Status 0x78 gives 0xF for each half of an SPP read, so every SPP byte reads as 0xFF. The
        // probe's SPP test therefore fails here and the card can be found in EPP mode alone.
        return 0x78;
    }
    void out(uint16_t address, uint8_t value) override
    {
        // The time-out stays set through later cycles until something is written to the status
        // register. That is why one question at the end of a burst is enough to notice a cycle
        // that failed early in it.
        if (address == 0x379) timed_out_ = false;
        if (address == 0x37B && epp_cycle()) index_ = value & 0x03;
        if (address == 0x37C && epp_cycle()) registers_[index_] = value;
        if (address == 0x37A && value == 0x04 && gone) idle_sent = true;
    }
    uint16_t port_word(unsigned n) override { return n == 0 ? 0x378 : 0; }
    bool epp_timed_out(uint16_t base) override
    {
        EXPECT_EQ(base, 0x378);
        ++asked;
        return timed_out_;
    }

    bool gone = false;
    bool idle_sent = false;
    unsigned asked = 0;

private:
    // Has a side effect: with the card gone, each call sets the time-out. The callers test the
    // address first, so accesses to the control and status registers do not set it.
    bool epp_cycle()
    {
        if (gone) timed_out_ = true;
        return !gone;
    }
    uint8_t registers_[4] = {};
    uint8_t index_ = 0;
    bool timed_out_ = false;
};

class LostCard : public testing::Test {
protected:
    // The port member is built before SetUp runs, so it already serves the accesses select_port
    // may make. Mode 0 is EPP.
    void SetUp() override
    {
        reset_state();
        select_port(0x378);
        port_type = 0;
    }
    Port port;
};

TEST_F(LostCard, TheProbeTakesATimeOutForNoCardAndWatchesOnceTheCardAnswered)
{
    // Nothing is watched yet, so the EPP attempt times out without a question and the probe just
    // reports no card. Once a card has answered, the same time-out would mean a lost card.
    port.gone = true;
    EXPECT_EQ(check_port(), 1);
    EXPECT_EQ(port.asked, 0u);
    EXPECT_EQ(card_watched, 0);

    port.gone = false;
    EXPECT_EQ(check_port(), 0);
    EXPECT_EQ(port_type, 0);
    EXPECT_EQ(card_watched, 1);
}

TEST_F(LostCard, APageBurstAsksOnceAndASingleReadOnce)
{
    // No probe runs in this test, so watching is turned on by hand.
    card_watched = 1;
    burst_read(0x40, 0x00, 256, true, burst_store);
    EXPECT_EQ(port.asked, 1u);
    burst_read(0x40, 0x00, 256, false, burst_compare);
    EXPECT_EQ(port.asked, 2u) << "a compare that stops at a difference asks before it reports it";
    burst_write(0x40, 0x00, 256, 0x83);
    EXPECT_EQ(port.asked, 3u);
    read_byte();
    EXPECT_EQ(port.asked, 4u);
    set_adr(0x4000);
    out_byte(0x12);
    set_bank(0x2000, 3);
    EXPECT_EQ(port.asked, 4u) << "writes alone never ask";

    // card_watched is still 1 here, so it is the mode alone that stops the questions.
    port_type = 1;
    burst_read(0x40, 0x00, 16, true, burst_store);
    read_byte();
    EXPECT_EQ(port.asked, 4u) << "SPP mode has no time-out to ask about";
}

TEST_F(LostCard, NotWatchedNothingIsAsked)
{
    burst_read(0x40, 0x00, 256, true, burst_store);
    read_byte();
    EXPECT_EQ(port.asked, 0u);
}

void idle_as_end_port() { end_port(); }

TEST_F(LostCard, ATimeOutAfterTheCardWasFoundEndsTheRunAtTheEndOfThePage)
{
    // The pattern is anchored at both ends, so standard error must hold this message and nothing
    // else.
    const char* line =
        "^kfl14: the card stopped answering on port 0x378 \\(EPP time-out\\): check the cable and the card's "
        "power, then run the command again\n$";
    // Runs in the child process of EXPECT_EXIT, so the changes to card_watched and port.gone do
    // not reach the next case. An operation that returned would go on to exit with 0 and fail the
    // check for 1.
    auto run = [this](void (*operation)()) {
        card_watched = 1;
        process_on_signal(idle_as_end_port);
        port.gone = true;
        operation();
        std::printf("ok\n");
        std::exit(0);
    };
    EXPECT_EXIT(run([] { burst_read(0x40, 0x00, 256, true, burst_store); }), testing::ExitedWithCode(1),
                line);
    EXPECT_EXIT(run([] { burst_write(0xA0, 0x00, 256, 0x81); }), testing::ExitedWithCode(1), line);
    EXPECT_EXIT(run([] { read_byte(); }), testing::ExitedWithCode(1), line);
    // set_adr only writes and so does not ask; the run has to end in read_data.
    EXPECT_EXIT(run([] { set_adr(0x0100), read_data(); }), testing::ExitedWithCode(1), line);
}

TEST_F(LostCard, TheEndPutsTheCardBackToIdleThenReleasesThePort)
{
    // The port tells on standard error what is done to it.
    class Telling final : public Backend {
    public:
        uint8_t in(uint16_t) override { return 0xFF; }
        void out(uint16_t address, uint8_t value) override
        {
            if (address == 0x37A && value == 0x04) std::fprintf(stderr, "idle;");
        }
        uint16_t port_word(unsigned) override { return 0x378; }
        bool epp_timed_out(uint16_t) override { return true; }
        void close() override { std::fprintf(stderr, "released"); }
    };
    // The child's memory is lost when it exits, so the order is read from its output: the end of
    // the message, then the idle write, then the close. Releasing the port first would leave no
    // way to send the idle write.
    EXPECT_EXIT(
        {
            platform_adopt(std::make_unique<Telling>());
            card_watched = 1;
            process_on_signal(idle_as_end_port);
            burst_read(0x41, 0x00, 256, false, burst_store);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "again\nidle;released$");
}

}  // namespace
