/*
 * Measures two things inside the process: how long simulated port accesses take on the host, and
 * how closely the fixed delays keep to their nominal length. For the accesses it installs the
 * simulated backend as the platform, sets the link up and times only the bulk transfers, then
 * closes the platform and takes the access count from the bench's counters file. The transfers run
 * on the tool's process-wide state, such as idx and port_type, so that state is reset first and
 * the port chosen before init_port. The delays need no backend; each call is timed singly and the
 * samples are sorted for the percentile.
 */
#include "benchmark/host_timing.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "benchmark/runner.h"
#include "common/state.h"
#include "flash/delay.h"
#include "link/bus.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "sim_backend/sim_backend.h"

namespace benchrun {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr uint16_t card_base = 0x378;
constexpr unsigned rom_banks = 128;
// 64 pages of 256 bytes make a 16 KB bank, so 128 banks are 2 MB; the 32 SRAM pages below make 8
// KB.
constexpr unsigned pages = 64;
constexpr unsigned sram_pages = 32;
constexpr unsigned rounds = 2;

// One pass: every ROM bank read page by page, then the SRAM window written
// page by page, as the backup and the SRAM load move them.
void move_data()
{
    for (unsigned b = 0; b < rom_banks; ++b) {
        set_bank(0x2000, static_cast<uint8_t>(b));
        for (unsigned p = 0; p < pages; ++p) {
            idx = static_cast<uint16_t>(p * 256);
            // Bank 0 is read at 0x0000-0x3FFF, the others through the window at 0x4000: page 5 is
            // address page 0x05 for bank 0 and 0x45 for bank 1.
            burst_read(static_cast<int>(b == 0 ? p : 0x40 + p), 0x00, 256, false, burst_store);
        }
    }
    // Writing 0x0A to 0x0000 enables a Game Boy mapper's RAM, so it has to come before the writes
    // to 0xA000-0xBFFF.
    set_adr(0x0000);
    out_byte(0x0A);
    for (unsigned p = 0; p < sram_pages; ++p) {
        idx = static_cast<uint16_t>(p * 256);
        burst_write(static_cast<uint8_t>(0xA0 + p), 0x00, 256, 0x81);
    }
}

}  // namespace

AccessTiming time_accesses(const std::string& bench_dir, model::Mode mode, const std::string& counters_file)
{
    std::string error;
    std::unique_ptr<Backend> backend = open_sim_backend(bench_dir, counters_file, error);
    if (!backend) throw std::runtime_error(error);
    platform_adopt(std::move(backend));

    reset_state();
    select_port(card_base);
    // The link mode has to be in place before init_port runs.
    port_type = mode == model::Mode::spp ? 1 : 0;
    init_port();
    auto start = clock_type::now();
    for (unsigned r = 0; r < rounds; ++r) move_data();
    auto end = clock_type::now();
    end_port();
    platform_close();

    std::string counts = read_file(counters_file);
    AccessTiming t;
    t.accesses = value_of(counts, "reads", 0) + value_of(counts, "writes", 0);
    t.seconds = std::chrono::duration<double>(end - start).count();
    return t;
}

std::vector<DelayTiming> time_delays()
{
    struct Case {
        const char* name;
        void (*delay)();
        double nominal_us;
        uint64_t calls;
    };
    // The call counts keep the whole measurement near 1.4 s: 0.2 s, 0.4 s and 0.8 s nominal.
    const Case cases[] = {
        {"delay_10us", delay_10us, 10, 20000},
        {"delay_100us", delay_100us, 100, 4000},
        {"delay_20ms", delay_20ms, 20000, 40},
    };
    std::vector<DelayTiming> results;
    for (const Case& c : cases) {
        DelayTiming t;
        t.name = c.name;
        t.nominal_us = c.nominal_us;
        t.calls = c.calls;
        std::vector<double> samples;
        samples.reserve(c.calls);
        double sum = 0;
        for (uint64_t k = 0; k < c.calls; ++k) {
            auto start = clock_type::now();
            c.delay();
            auto end = clock_type::now();
            double us = std::chrono::duration<double, std::micro>(end - start).count();
            samples.push_back(us);
            sum += us;
            if (us < c.nominal_us) ++t.short_calls;
            if (us > c.nominal_us + 50) ++t.long_calls;
        }
        std::sort(samples.begin(), samples.end());
        t.min_us = samples.front();
        t.max_us = samples.back();
        // The index rounds down: 20000 samples give 19979, while 40 samples give 38, the second
        // longest call.
        t.p999_us = samples[static_cast<size_t>(static_cast<double>(samples.size() - 1) * 0.999)];
        t.mean_us = sum / static_cast<double>(c.calls);
        results.push_back(t);
    }
    return results;
}

}  // namespace benchrun
