#include "app/job_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/feature_options.h"
#include "common/state.h"
#include "cost/port_cost.h"
#include "cost/protocol_model.h"
#include "flash/flash_chip.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "process/files.h"
#include "rom/cart_file.h"
#include "rom/changed_write.h"

namespace {

constexpr uint32_t bank_bytes = 0x4000;
constexpr uint32_t sram_bank_bytes = 0x2000;
constexpr uint32_t largest_save = 131072 + 48;

bool announced = false;
double expected_s = 0;  // of the announced command; 0: none

// The expected time as the lines show it: tenths below 10 s, whole seconds
// above, never below 0.1 s.
struct Shown {
    int decimals;
    double seconds;
};
Shown shown(double seconds)
{
    if (seconds < 0.1) seconds = 0.1;
    return {seconds < 10 ? 1 : 0, seconds};
}
// What the announced line was modelled on, for its revision.
struct {
    model::Command command;
    model::Hardware hw;
    model::Port port;
} timed;
uint32_t job_bytes = 0;
std::chrono::steady_clock::time_point started;

// The model's chip for the chip found; a cartridge without one answers
// neither identification, which the model's 16-Mbit path is (no Winbond
// answer, then the Macronix entry). False for a chip the model has no
// model of: its run is not timed.
bool model_chip(model::Chip& kind)
{
    const flash_chip* chip = found_chip();
    if (chip == nullptr) {
        kind = model::Chip::mx16;
        return true;
    }
    if (!chip->time_kind) return false;
    switch (*chip->time_kind) {
    case timed_chip::win4: kind = model::Chip::win4; return true;
    case timed_chip::mx16: kind = model::Chip::mx16; return true;
    }
    return false;
}

// The bytes the command moves: the image's whole banks (write, verify),
// the chip's (a whole backup, an erase), and at most the chip's for a
// backup, whose size the cartridge's header gives only once the backup
// reads it. 0 for an image that cannot be seen or that the chip cannot take.
uint32_t job_size(model::Command command)
{
    const flash_chip* chip = found_chip();
    switch (command) {
    case model::Command::write:
    case model::Command::verify: {
        uint64_t size = 0;
        if (file_name == nullptr || !file_stat(file_name, size)) return 0;
        // An image the command refuses (rom/image_file.h) moves nothing.
        if (size < 0x8000 || (size & 0x7FFF) != 0 || size > maxfilesize) return 0;
        return static_cast<uint32_t>(size);
    }
    case model::Command::backup_all:
        if (chip != nullptr) return uint32_t{chip->backup_banks} * bank_bytes;
        return maxfilesize;
    case model::Command::backup:
    case model::Command::erase: return maxfilesize;
    // A save's size comes from the header, which the command reads: at
    // most 128 KB and a clock's trailer. A restore moves its file.
    case model::Command::save_sram: return largest_save;
    case model::Command::load_sram: {
        uint64_t size = 0;
        if (file_name == nullptr || !file_stat(file_name, size) || size == 0) return 0;
        return static_cast<uint32_t>(std::min<uint64_t>(size, largest_save));
    }
    default: return 0;
    }
}

// How the port at base is reached, for the lines: "raw I/O", "ppdev", or
// the bench's model of either.
const char* way_name(uint16_t base, model::Way& way)
{
    switch (platform_port_way(base)) {
    case PortWay::ppdev: way = model::Way::ppdev; return "ppdev";
    case PortWay::bench_ppdev: way = model::Way::ppdev; return "ppdev (the bench's model)";
    case PortWay::raw: way = model::Way::raw; return "raw I/O";
    case PortWay::bench_raw: way = model::Way::raw; return "raw I/O (the bench's model)";
    case PortWay::bench:
    case PortWay::none: break;
    }
    way = model::Way::direct;
    return "the bench";
}

}  // namespace

namespace {

// A backup by the header learns its size once it has read the header: the
// line said "at most" the chip's size, and this one says what the backup
// now moves.
}  // namespace

void job_time_sized(uint32_t bytes)
{
    if (!announced || timed.command != model::Command::backup || bytes == job_bytes) return;
    job_bytes = bytes;
    const model::Expect expect = model::run_sized(timed.command, timed.hw, bytes);
    const double seconds = model::port_seconds(expect, timed.port);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "kfl14: %s of %u KB, the size the cartridge's header gives: about %.*f s by the cost model "
                 "(%llu port accesses)\n",
                 find_command(cmd)->option, bytes / 1024, shown(seconds).decimals, shown(seconds).seconds,
                 static_cast<unsigned long long>(expect.count.total()));
}

void job_time_announce(uint16_t base)
{
    announced = false;
    expected_s = 0;
    const command* row = find_command(cmd);
    if (row == nullptr || !row->timed_as) return;
    const model::Command command = *row->timed_as;
    const bool writes_flash = command == model::Command::write || command == model::Command::erase;
    if (writes_flash && eeprom_type == 0) return;
    job_bytes = job_size(command);
    if (job_bytes == 0 && command != model::Command::erase) return;

    model::Port way_in_use;
    const char* way = way_name(base, way_in_use.way);
    way_in_use.pace_ns = platform_pace_ns();
    if (const unsigned cycles = platform_epp_call_cycles(base); cycles != 0)
        way_in_use.epp_call_cycles = cycles;
    if (const unsigned cycles = platform_epp_byte_cycles(base); cycles != 0)
        way_in_use.epp_byte_cycles = cycles;
    if (model::access_seconds(way_in_use) == 0) return;

    model::Hardware hw;
    if (!model_chip(hw.chip)) return;
    hw.epp = port_type == 0;
    const uint32_t model_bytes = command == model::Command::erase ? 0 : job_bytes;
    const bool save = command == model::Command::save_sram || command == model::Command::load_sram;
    if (save) hw.sram_banks = static_cast<uint16_t>((job_bytes + sram_bank_bytes - 1) / sram_bank_bytes);
    model::Expect expect = model::run_sized(command, hw, model_bytes);
    // A restore reads the whole save back.
    if (command == model::Command::load_sram)
        expect += model::run_sized(model::Command::save_sram, hw, model_bytes);
    double seconds = model::port_seconds(expect, way_in_use);
    if (command == model::Command::write) seconds += model::program_seconds(hw.chip, job_bytes);
    timed = {.command = command, .hw = hw, .port = way_in_use};
    const bool erases_mx16 = writes_flash && hw.chip == model::Chip::mx16;
    if (seconds < job_time_threshold_s && !erases_mx16) return;

    char paced[48] = "";
    if (way_in_use.pace_ns != 0)
        std::snprintf(paced, sizeof paced, ", paced to %llu ns",
                      static_cast<unsigned long long>(way_in_use.pace_ns));
    const char* mode = hw.epp ? "EPP" : "SPP";
    const char* option = row->option;
    std::fflush(stdout);
    if (command == model::Command::erase && erases_mx16) {
        std::fprintf(stderr,
                     "kfl14: erasing the 16-Mbit chip through %s in %s mode%s: the chip takes a time of its "
                     "own for it, and kfl14 waits for its ready status\n",
                     way, mode, paced);
    } else if (command == model::Command::write && features.changed_only) {
        // What differs is known only once it is read: the read is the
        // least, the whole write the most.
        const model::Expect read = model::run_sized(model::Command::verify, hw, model_bytes);
        const double read_seconds = model::port_seconds(read, way_in_use);
        std::fprintf(
            stderr,
            "kfl14: %s --changed-only of %u KB through %s in %s mode%s: about %.0f s by the cost model "
            "(%llu port accesses) to read and compare it, and up to %.0f s when all of it differs\n",
            option, job_bytes / 1024, way, mode, paced, read_seconds < 1 ? 1.0 : read_seconds,
            static_cast<unsigned long long>(read.count.total()), seconds < 1 ? 1.0 : seconds);
    } else {
        std::fprintf(
            stderr,
            "kfl14: %s of %s%u KB through %s in %s mode%s: about %.*f s by the cost model (%llu port "
            "accesses%s)%s\n",
            option,
            command == model::Command::backup || command == model::Command::save_sram ? "at most " : "",
            job_bytes / 1024, way, mode, paced, shown(seconds).decimals, shown(seconds).seconds,
            static_cast<unsigned long long>(expect.count.total()),
            command == model::Command::write ? " and the chip's programming" : "",
            erases_mx16 ? ", after erasing the 16-Mbit chip, which takes a time of its own" : "");
    }
    announced = true;
    expected_s = erases_mx16 && command == model::Command::erase ? 0 : seconds;
    started = std::chrono::steady_clock::now();
}

void job_time_report(uint8_t status)
{
    if (!announced) return;
    announced = false;
    if (status != 0) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const command& row = *find_command(cmd);
    const bool backup = row.dumps == dump_kind::backup || row.dumps == dump_kind::whole_chip;
    const bool save = row.timed_as == model::Command::save_sram;
    // A backup moves the banks it wrote, into a file or a FIFO alike.
    uint32_t bytes = job_bytes;
    uint64_t size = 0;
    if (backup)
        bytes = backed_up_bank_count() * 0x4000u;
    else if (save && file_name != nullptr && file_stat(file_name, size))
        bytes = static_cast<uint32_t>(size);
    std::fflush(stdout);
    const char* option = row.option;
    const int decimals = seconds < 10 ? 1 : 0;
    if (row.timed_as == model::Command::erase) {
        std::fprintf(stderr, "kfl14: %s took %.*f s\n", option, decimals, seconds);
        return;
    }
    const double rate = seconds > 0 ? static_cast<double>(bytes) / 1024 / seconds : 0;
    if (row.code == cmd_write && features.changed_only) {
        std::fprintf(stderr, "kfl14: %s --changed-only took %.*f s, %.0f KB/s read; %u KB of %u KB written\n",
                     option, decimals, seconds, rate, changed_write.bytes_written / 1024, bytes / 1024);
        return;
    }
    std::fprintf(stderr, "kfl14: %s took %.*f s, %.0f KB/s\n", option, decimals, seconds, rate);
}

double job_time_expected_s() { return announced ? expected_s : 0; }
