#include "tests/support/sim_fixture.h"

#include <cstdio>
#include <ostream>

#include "common/state.h"
#include "platform/backend.h"

namespace test {

std::ostream& operator<<(std::ostream& os, const Access& a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s 0x%04x 0x%02x", a.write ? "out" : "in", a.address, a.value);
    return os << text;
}

class SimBench::Recorder final : public Backend {
public:
    explicit Recorder(SimBench& bench) : bench_(bench) {}
    uint8_t in(uint16_t address) override
    {
        uint8_t value = bench_.machine_->in(address);
        if (bench_.recording) bench_.accesses.push_back({false, address, value});
        return value;
    }
    void out(uint16_t address, uint8_t value) override
    {
        if (bench_.recording) bench_.accesses.push_back({true, address, value});
        bench_.machine_->out(address, value);
    }
    uint16_t port_word(unsigned n) override { return bench_.machine_->port_word(n); }

private:
    SimBench& bench_;
};

SimBench::SimBench(const sim::Config& config)
    : config_(config), rom_(config.rom_size, 0xFF), sram_(config.sram_size, 0x00)
{
    machine_ = std::make_unique<sim::Machine>(config_, rom_, sram_);
    recorder_ = std::make_unique<Recorder>(*this);
    platform_use(recorder_.get());
}

SimBench::~SimBench()
{
    platform_use(nullptr);
}

void SimBench::restart()
{
    std::string state = machine_->save_state();
    machine_ = std::make_unique<sim::Machine>(config_, rom_, sram_);
    machine_->load_state(state);
}

void begin_capture()
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string end_capture()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

void use_port(uint16_t base, uint8_t type)
{
    port_8 = base;
    port_9 = static_cast<uint16_t>(base + 1);
    port_a = static_cast<uint16_t>(base + 2);
    port_b = static_cast<uint16_t>(base + 3);
    port_c = static_cast<uint16_t>(base + 4);
    port_type = type;
}

}  // namespace test
