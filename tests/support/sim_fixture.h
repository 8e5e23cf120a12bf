// The simulated machine in the test process: with its own storage (a Rig),
// or installed as the platform backend with every port access recorded (a
// SimBench); standard output captured; the link set up as the start-up
// leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/hardware/machine.h"
#include "tests/support/card_protocol.h"

namespace test {

// A machine with its own storage, ROM filled with rom_fill, SRAM zeroed.
struct Rig {
    explicit Rig(const sim::Config& c = sim::Config{}, uint8_t rom_fill = 0xFF);
    sim::Config config;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> sram;
    std::unique_ptr<sim::Machine> machine;
    sim::Machine& m() { return *machine; }

    // A new machine on the same storage with the state this one saved, as
    // the next run finds the powered card.
    void restart();
};

// A Rig installed as the platform backend for the lifetime of the object.
// The accesses it sees are recorded in `accesses` while `recording` holds.
class SimBench {
public:
    explicit SimBench(const sim::Config& config = sim::Config{});
    ~SimBench();
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    sim::Machine& machine() { return rig_.m(); }
    std::vector<uint8_t>& rom() { return rig_.rom; }
    std::vector<uint8_t>& sram() { return rig_.sram; }
    const sim::Config& config() const { return rig_.config; }

    std::vector<Access> accesses;
    bool recording = true;
    void clear() { accesses.clear(); }

    void restart() { rig_.restart(); }

private:
    class Recorder;
    Rig rig_;
    std::unique_ptr<Recorder> recorder_;
};

// Global state reset, stdout captured between begin and end.
void begin_capture();
std::string end_capture();
// Runs routine with standard output captured; status gets its result.
std::string capture(uint8_t (*routine)(), uint8_t& status);

// The link's port_type values, and their names ("SPP", "EPP").
inline constexpr uint8_t spp = 1;
inline constexpr uint8_t epp = 0;
inline const char* type_name(uint8_t type) { return link_name(link_of(type)); }

// Sets up the link as the start-up would for a card on the port at base:
// port addresses, port_type. Makes no port access.
void use_port(uint16_t base, uint8_t type);

}  // namespace test
