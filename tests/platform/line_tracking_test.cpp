// The ppdev channel leaves out the system calls that would change nothing.
// Whatever it leaves out, the lines at the card must be the ones the link
// asked for after every control write, and the card must move the same
// bytes as when every call is made. On an ECP+EPP chip, whose every EPP
// call the kernel begins with control 0x04, a write that only sets the
// direction may wait for the next access: the strobes must be right at
// once, and all the lines by the next access that is not an EPP call.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/state.h"
#include "link/bus.h"
#include "link/card.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "sim/hardware/printer_port.h"
#include "sim_backend/sim_kernel.h"

namespace {

constexpr uint16_t control_register = 0x37A;

// Passes every access on to the kernel's model and checks, after each
// control write, that the port's lines hold what the link wrote.
class LineCheck final : public Backend {
public:
    LineCheck(Backend& inner, sim::Machine& machine, bool direction_waits)
        : inner_(inner), machine_(machine), direction_waits_(direction_waits)
    {
    }
    uint8_t in(uint16_t address) override
    {
        const uint8_t value = inner_.in(address);
        accessed(address);
        return value;
    }
    void out(uint16_t address, uint8_t value) override
    {
        inner_.out(address, value);
        if (address != control_register) return accessed(address);
        ++control_writes;
        const unsigned lines = machine_.control_latch(0) & 0x0F;
        waiting_ = -1;
        if (lines == (value & 0x0Fu)) return;
        if (direction_waits_ && (lines & strobes) == (value & strobes))
            waiting_ = value & 0x0F;
        else
            ++wrong_lines;
    }
    void in_block(uint16_t address, uint8_t* data, size_t count) override
    {
        inner_.in_block(address, data, count);
        accessed(address);
    }
    void out_block(uint16_t address, const uint8_t* data, size_t count) override
    {
        inner_.out_block(address, data, count);
        accessed(address);
    }
    uint16_t port_word(unsigned n) override { return inner_.port_word(n); }
    bool epp_timed_out(uint16_t base) override { return inner_.epp_timed_out(base); }

    unsigned control_writes = 0;
    unsigned wrong_lines = 0;

private:
    static constexpr unsigned strobes = 0x0A;

    // An EPP call overwrites a direction write that waits; any other
    // access of the port's registers has made it.
    void accessed(uint16_t address)
    {
        if (waiting_ < 0 || address < 0x378 || address > 0x37C) return;
        if (address < 0x37B && (machine_.control_latch(0) & 0x0F) != static_cast<unsigned>(waiting_))
            ++wrong_lines;
        waiting_ = -1;
    }

    Backend& inner_;
    sim::Machine& machine_;
    bool direction_waits_;
    int waiting_ = -1;
};

struct LinkRun {
    std::vector<uint8_t> sram_page;
    std::vector<uint8_t> rom_page;
    uint8_t found_mode = 0xFF;
    unsigned control_writes = 0;
    unsigned wrong_lines = 0;
    std::vector<std::string> misuse;
};

// The probe, then an SRAM page written and read back and a ROM page read,
// as the commands make them.
LinkRun run_link(sim::PortChip chip, const std::vector<uint8_t>& rom_image)
{
    sim::Config config;
    config.ports[0].chip = chip;
    std::vector<uint8_t> rom = rom_image;
    std::vector<uint8_t> sram(config.sram_size, 0x00);
    sim::Machine machine(config, rom, sram);
    std::string error;
    std::unique_ptr<SimKernel> kernel = open_sim_kernel(machine, "ppdev", error);
    EXPECT_NE(kernel, nullptr) << error;
    LineCheck check(*kernel, machine, chip == sim::PortChip::ecp_epp);
    platform_use(&check);
    reset_state();
    select_port(0x378);

    LinkRun r;
    r.found_mode = check_port();
    watch_link();
    init_port();
    set_adr(0x0000);
    out_byte(0x0A);
    set_sram_bank(2);
    idx = 0;
    for (unsigned n = 0; n < 256; ++n) mix.buffer[n] = static_cast<uint8_t>(n * 3 + 1);
    burst_write(0xA0, 0x00, 256, mode_increment);
    idx = 0x100;
    burst_read(0xA0, 0x00, 256, true, burst_store);
    r.sram_page.assign(mix.buffer + 0x100, mix.buffer + 0x200);
    set_rom_bank(5);
    idx = 0x200;
    burst_read(0x47, 0x00, 256, false, burst_store);
    r.rom_page.assign(mix.buffer + 0x200, mix.buffer + 0x300);
    end_port();
    platform_use(nullptr);
    kernel->close();

    r.control_writes = check.control_writes;
    r.wrong_lines = check.wrong_lines;
    r.misuse = machine.errors();
    return r;
}

TEST(LineTracking, SkippedCallsLeaveTheLinesAndTheBytesAsTheLinkAskedOnEveryChip)
{
    std::vector<uint8_t> rom(2 * 1024 * 1024);
    for (size_t n = 0; n < rom.size(); ++n) rom[n] = static_cast<uint8_t>(n ^ (n >> 9));
    std::vector<uint8_t> sram_page(256);
    for (unsigned n = 0; n < 256; ++n) sram_page[n] = static_cast<uint8_t>(n * 3 + 1);
    const std::vector<uint8_t> rom_page(rom.begin() + 5 * 0x4000 + 0x700, rom.begin() + 5 * 0x4000 + 0x800);

    for (sim::PortChip chip : {sim::PortChip::epp, sim::PortChip::ecp_epp, sim::PortChip::spp}) {
        SCOPED_TRACE(std::string(sim::port_chip_kind(chip).name));
        LinkRun r = run_link(chip, rom);
        EXPECT_EQ(r.found_mode, 0);
        EXPECT_GT(r.control_writes, 20u);
        EXPECT_EQ(r.wrong_lines, 0u) << "a control write left out where the lines differed";
        EXPECT_EQ(r.sram_page, sram_page);
        EXPECT_EQ(r.rom_page, rom_page);
        EXPECT_TRUE(r.misuse.empty()) << r.misuse.front();
    }
}

}  // namespace
