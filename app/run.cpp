#include "app/run.h"

#include <cstdint>
#include <cstdio>

#include "app/dispatch.h"
#include "app/options.h"
#include "common/state.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/platform.h"
#include "sram/sram_access.h"

// The card back to idle, on every way out once the port is chosen; an
// SRAM command's MBC1 back in banking mode 0 first.
static void finish_port()
{
    end_sram_bank();
    end_port();
}

int run(int argc, char** argv)
{
    const char* progname = argv[0];
    pocket_camera = 0;
    mbc1_exp = 0;
    eeprom_type = 0;
    maxfilesize = 0x200000;

    std::printf("\n--- Parallel EPP/SPP Port to GB Varnix program version 1.4 ---\n");

    read_port_table();
    if (port[0] == 0) {
        std::printf("No Printer Port Avialable!\a\n");
        platform_tell_no_port();
        return 1;
    }
    // 0 when no port answered: there is no card.
    const unsigned answered = scan_ports();
    // From here on a signal puts the card back to idle before the run ends.
    platform_on_signal(finish_port);

    if (argc == 1) usage(progname);
    if (read_options(argc, argv) != 0) usage(progname);

    if (cmd == cmd_check) return check_rom_file();

    if (answered == 0) {
        std::printf("\nNo Tolvar card present!!!\a\n\n");
        return 1;
    }
    print_card_report(answered);
    init_port();

    const uint8_t status = run_command();
    finish_port();
    return status;
}

bool command_needs_card(int argc, char** argv)
{
    const uint8_t saved_cmd = cmd;
    const char* const saved_file_name = file_name;
    const uint8_t saved_pocket_camera = pocket_camera;
    const uint8_t saved_bank = sram_bank_num;
    file_name = nullptr;
    const bool check = argc > 1 && read_options(argc, argv) == 0 && cmd == cmd_check;
    cmd = saved_cmd;
    file_name = saved_file_name;
    pocket_camera = saved_pocket_camera;
    sram_bank_num = saved_bank;
    return !check;
}
