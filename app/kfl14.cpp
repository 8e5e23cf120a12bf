// kfl14: one command per run on the Tolvar card.

#include <unistd.h>

#include <cstdio>

#include "app/dispatch.h"
#include "app/options.h"
#include "app/quit.h"
#include "common/state.h"
#include "link/link.h"
#include "link/probe.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    const char* progname = argv[0];
    // The progress letters carry no newline: on a terminal they must show
    // as each bank goes by. Into a file or pipe the output stays buffered.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Sets up every signal of the run, then the machine.
    if (platform_open() != 0) quit(1);

    pocket_camera = 0;
    mbc1_exp = 0;
    eeprom_type = 0;
    maxfilesize = 0x200000;

    std::printf("\n--- Parallel EPP/SPP Port to GB Varnix program version 1.4 ---\n");

    read_port_table();
    if (port[0] == 0) {
        std::printf("No Printer Port Avialable!\a\n");
        quit(1);
    }
    port_no = port[1] == 0 ? 1 : 2;

    // The first port that answers ends the scan and keeps its register
    // addresses; without an answer they stay on the last port tried.
    uint8_t card_present = 0;
    unsigned answered = 0;
    for (unsigned n = 0; n < port_no; n++) {
        select_port(port[n]);
        if (check_port() == 0) {
            card_present = 1;
            answered = n + 1;
            break;
        }
    }
    // From here on a signal puts the card back to idle before the run ends.
    platform_on_signal(end_port);

    if (argc == 1) usage(progname);
    if (read_options(argc, argv) != 0) usage(progname);

    if (cmd == cmd_check) quit(check_rom_file());

    if (card_present == 0) {
        std::printf("\nNo Tolvar card present!!!\a\n\n");
        quit(1);
    }
    print_card_report(answered);
    init_port();

    const uint8_t status = run_command();
    end_port();
    quit(status);
}
