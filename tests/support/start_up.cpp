/*
 * Brings a simulated bench to a chosen point of the program's start-up by calling the program's
 * own steps in order.
 */
#include "tests/support/start_up.h"

#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "app/run.h"
#include "common/state.h"

namespace test {

sim::Config with_port_type(sim::Config config, uint8_t type)
{
    if (type == spp)
        for (sim::Port& port : config.ports) port.epp = false;
    return config;
}

StartedBench::StartedBench(const sim::Config& config, uint8_t type, Stage stage, uint8_t pocket)
    : bench_(with_port_type(config, type)), stage_(stage)
{
    start_up(pocket);
}

void StartedBench::next_run(uint8_t pocket)
{
    // The machine is replaced first, so that the start-up steps talk to the new one.
    bench_.restart();
    start_up(pocket);
}

void StartedBench::start_up(uint8_t pocket)
{
    reset_state();
    begin_capture();
    reset_run_state();
    print_banner();
    const bool port_found = find_card();
    pocket_camera = pocket;
    const bool card_found = port_found && open_card();
    // The comparisons rely on the order of Stage: sram_banks also runs detect_flash.
    if (card_found && stage_ >= Stage::flash_detected) detect_flash();
    if (card_found && stage_ >= Stage::sram_banks) set_sram_banks();
    const std::string out = end_capture();
    EXPECT_TRUE(card_found) << out;
    // Leaves only the test's own accesses in the log.
    bench_.clear();
}

}  // namespace test
