/*
 * Supplies simulated machines to tests and captures what the tested code prints. SimBench puts a
 * Recorder between the platform and its Rig's machine, so port accesses are logged on their way
 * through.
 */
#include "tests/support/sim_fixture.h"

#include <cstdio>

#include "common/state.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace test {

Rig::Rig(const sim::Config& c, uint8_t rom_fill)
    : config(c),
      rom(c.rom_size, rom_fill),
      sram(c.sram_size, 0x00),
      machine(std::make_unique<sim::Machine>(config, rom, sram))
{
}

void Rig::restart()
{
    // The state must be saved before the assignment destroys the old machine. A failed load is
    // reported, but the test goes on.
    const std::string state = machine->save_state();
    machine = std::make_unique<sim::Machine>(config, rom, sram);
    EXPECT_TRUE(machine->load_state(state));
}

class SimBench::Recorder final : public Backend {
public:
    explicit Recorder(SimBench& bench) : bench_(bench) {}
    uint8_t in(uint16_t address) override
    {
        // The machine is looked up at each access, so restart() can replace it without installing
        // the recorder again.
        uint8_t value = bench_.machine().in(address);
        if (bench_.recording) bench_.accesses.push_back({false, address, value});
        return value;
    }
    void out(uint16_t address, uint8_t value) override
    {
        if (bench_.recording) bench_.accesses.push_back({true, address, value});
        bench_.machine().out(address, value);
    }
    uint16_t port_word(unsigned n) override { return bench_.machine().port_word(n); }

private:
    SimBench& bench_;
};

SimBench::SimBench(const sim::Config& config) : rig_(config), recorder_(std::make_unique<Recorder>(*this))
{
    platform_use(recorder_.get());
}

// Uninstalled before the members go, so the platform isn't left with a pointer to a destroyed
// recorder.
SimBench::~SimBench() { platform_use(nullptr); }

void begin_capture()
{
    // Text printed earlier must go out before the capture starts, or it would turn up in it.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string end_capture()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string capture(uint8_t (*routine)(), uint8_t& status)
{
    begin_capture();
    status = routine();
    return end_capture();
}

void use_port(uint16_t base, uint8_t type)
{
    // Base 0x378 gives 0x378 to 0x37C.
    port_8 = base;
    port_9 = static_cast<uint16_t>(base + 1);
    port_a = static_cast<uint16_t>(base + 2);
    port_b = static_cast<uint16_t>(base + 3);
    port_c = static_cast<uint16_t>(base + 4);
    port_type = type;
}

}  // namespace test
