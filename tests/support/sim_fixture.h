// In-process test bench: a simulated machine installed as the platform
// backend, every port access recorded, standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace test {

struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access&) const = default;
};

inline Access out(uint16_t address, uint8_t value) { return {true, address, value}; }
inline Access in(uint16_t address, uint8_t value) { return {false, address, value}; }
std::ostream& operator<<(std::ostream& os, const Access& a);

// The machine plus its storage, installed as the platform backend for the
// lifetime of the object. The recorded accesses are in `accesses`.
class SimBench {
public:
    explicit SimBench(const sim::Config& config = sim::Config{});
    ~SimBench();

    sim::Machine& machine() { return *machine_; }
    std::vector<uint8_t>& rom() { return rom_; }
    std::vector<uint8_t>& sram() { return sram_; }
    const sim::Config& config() const { return config_; }

    std::vector<Access> accesses;
    bool recording = true;
    void clear() { accesses.clear(); }

    // Rebuilds the machine from the same storage and saved state, as a
    // new run on a powered card would see it.
    void restart();

private:
    class Recorder;
    sim::Config config_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> sram_;
    std::unique_ptr<sim::Machine> machine_;
    std::unique_ptr<Recorder> recorder_;
};

// Global state reset, stdout captured between begin and end.
void begin_capture();
std::string end_capture();

// Sets up the link as main would for a card on the first port at 0x378:
// port addresses, port_type (1 SPP, 0 EPP). Makes no port access.
void use_port(uint16_t base, uint8_t type);

}  // namespace test
