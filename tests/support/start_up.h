// A simulated bench on which the real start-up steps of a run (app/run.h)
// have gone up to a chosen stage, for the tests of the commands' routines.
#pragma once

#include <cstdint>

#include "sim/hardware/config.h"
#include "tests/support/sim_fixture.h"

namespace test {

// How far the start-up goes before the test takes over. Each stage holds
// the ones before it.
enum class Stage {
    // State reset, banner, the card found by the port scan, the command
    // line's SRAM option, the card reported and its link set up (init_port).
    card_open,
    // Then the flash chip identified and the size limit set from it.
    flash_detected,
    // Then the second flash probe and SetSramBank, as before an SRAM
    // command's routine.
    sram_banks,
};

// config with its printer ports of the link type: for SPP the ports have
// EPP off, so the probe settles on SPP as it does on such a machine.
sim::Config with_port_type(sim::Config config, uint8_t type);

// A SimBench with the card on a port of the link type (epp or spp), the
// process-wide state reset and the start-up run up to stage, pocket_camera
// set as "-lsc" and "-bsc" leave it. The start-up's output and accesses
// are not kept.
class StartedBench {
public:
    StartedBench(const sim::Config& config, uint8_t type, Stage stage, uint8_t pocket = 0);

    // The same bench as the next run finds it (the card stays powered),
    // started again up to the same stage.
    void next_run(uint8_t pocket = 0);

    SimBench& bench() { return bench_; }
    const SimBench& bench() const { return bench_; }

private:
    void start_up(uint8_t pocket);

    SimBench bench_;
    Stage stage_;
};

}  // namespace test
