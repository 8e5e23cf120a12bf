#include "app/run.h"

#include <cstdint>
#include <cstdio>

#include "app/commands.h"
#include "app/dispatch.h"
#include "app/dump_options.h"
#include "app/feature_options.h"
#include "app/job_time.h"
#include "app/options.h"
#include "app/output_targets.h"
#include "app/progress_line.h"
#include "common/progress.h"
#include "common/state.h"
#include "dump/dump_check.h"
#include "flash/flash_chip.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/platform.h"
#include "process/signals.h"
#include "sram/sram_access.h"

namespace {

// What the commands tell of their size and progress goes to the time lines
// and the progress line.
void on_sized(uint32_t bytes)
{
    job_time_sized(bytes);
    progress_line_sized(bytes);
}
const progress_watcher watcher{
    .sized = on_sized, .done = progress_line_done, .waiting = progress_line_waiting};

// The position of the port that answered the probe, counted from 1; 0 when
// none did.
unsigned card_port_number = 0;

// The card back to idle, on every way out once the port is chosen; an
// SRAM command's MBC1 back in banking mode 0 first.
void finish_port()
{
    // A stop mid-command leaves no progress line (nor its terminal's rows
    // held) behind.
    progress_line_end();
    end_sram_bank();
    end_port();
}

// Which ports were probed, through what and in which modes, and what to
// check.
void tell_no_card()
{
    char probed[160] = "";
    size_t used = 0;
    for (unsigned n = 0; n < port_no; n++) {
        const uint16_t base = port[n];
        used += static_cast<size_t>(std::snprintf(
            probed + used, sizeof probed - used, "%sport%u 0x%03x (%s, %s)", n == 0 ? "" : " and ", n + 1,
            base, platform_way(base), base == 0x3BC ? "SPP mode" : "SPP and EPP modes"));
        // snprintf returns the full length even when it cuts the text, so used can pass the
        // buffer's end; stopping here keeps the next size from wrapping round.
        if (used >= sizeof probed) break;
    }
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "kfl14: no card answered on %s: check that the card is powered and its cable is in, that the "
        "port is set to EPP or ECP+EPP in the BIOS set-up, and try the other way to the port, KFL14_IO=ppdev or KFL14_IO=raw\n",
        probed);
}

}  // namespace

void reset_run_state()
{
    pocket_camera = 0;
    mbc1_exp = 0;
    eeprom_type = 0;
    // 2 MB, the limit that stays when no flash chip is found.
    maxfilesize = 0x200000;
}

void print_banner() { std::printf("\n--- Parallel EPP/SPP Port to GB Varnix program version 1.4 ---\n"); }

bool find_card()
{
    read_port_table();
    if (port[0] == 0) {
        std::printf("No Printer Port Avialable!\a\n");
        platform_tell_no_port();
        return false;
    }
    card_port_number = scan_ports();
    process_on_signal(finish_port);
    return true;
}

void take_command_line(const command_line& line)
{
    set_command_state(line);
    if (line.status != 0) usage(line);
}

bool open_card()
{
    if (card_port_number == 0) {
        std::printf("\nNo Tolvar card present!!!\a\n\n");
        tell_no_card();
        return false;
    }
    print_card_report(card_port_number);
    init_port();
    return true;
}

// The dump checks of the row's command on file_name, with the card it ran
// on (none: the command read the file alone).
static uint8_t finish_dump(const command& row, uint8_t status, bool on_card)
{
    const flash_chip* chip = found_chip();
    const dump_card card{.port_number = port_8 == port[1] && port[1] != 0 ? 2u : 1u,
                         .base = port_8,
                         .way = platform_way(port_8),
                         .epp = port_type == 0,
                         .flash_chip = chip != nullptr ? chip->name : nullptr};
    // A write of what changed read the image against the cartridge: with a
    // DAT or a report asked for, it is checked as a verify is.
    const bool changed = row.code == cmd_write && features.changed_only && dump_asked();
    const bool save = row.dumps == dump_kind::save;
    return dump_finish(status, {.kind = changed ? dump_kind::verify : row.dumps,
                                .option = row.option,
                                .file_name = file_name,
                                .card = on_card ? &card : nullptr,
                                .cart_header = save && cart_header_read != 0 ? cart_header : nullptr,
                                .save_layout = save ? save_layout : nullptr,
                                .facts = feature_facts(row.code),
                                .rename_to_entry = features.name_from_dat});
}

int run(const command_line& line)
{
    reset_run_state();
    print_banner();
    // Our own refusals come after the banner and before the port scan:
    // a DAT that cannot be read, a target that cannot be written.
    if (!load_dump_options(line)) return 1;
    if (const uint8_t refused = check_output_targets(line)) return refused;
    if (!find_card()) return 1;
    take_command_line(line);

    const command* row = line.selected;
    if (!row->needs_card) return finish_dump(*row, row->routine(), false);

    if (!open_card()) return 1;
    detect_flash();
    job_time_announce(port[card_port_number - 1]);
    progress_watch(&watcher);
    progress_line_begin();
    const uint8_t status = dispatch();
    progress_line_end();
    progress_watch(nullptr);
    job_time_report(status);
    finish_port();
    return finish_dump(*row, status, true);
}

bool command_needs_card(const command_line& line) { return line.status != 0 || line.selected->needs_card; }
