#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/quit.h"
#include "common/state.h"
#include "link/link.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-ls" and "-bs" followed by more: one or two decimal digits name the SRAM
// bank; anything after the second digit is ignored, and a non-digit right
// behind the prefix keeps the bank number given earlier.
void read_bank_number(const char* arg)
{
    if (!is_digit(arg[3])) return;
    sram_bank_num = static_cast<uint8_t>(arg[3] - '0');
    if (is_digit(arg[4])) sram_bank_num = static_cast<uint8_t>(10 * (arg[3] - '0') + (arg[4] - '0'));
}

// One option, its leading "-" included. The forms are tried in this order
// and the first that matches applies. Returns 1 when none matches.
uint8_t read_option(const char* arg)
{
    const size_t cmd_l = std::strlen(arg);
    const char* c = arg + 1;

    if (cmd_l == 2 && c[0] == 'l') return 0;
    if (cmd_l == 4 && std::strcmp(c, "lsa") == 0) {
        cmd = cmd_load_all_sram;
        return 0;
    }
    if (cmd_l == 4 && std::strcmp(c, "lsc") == 0) {
        pocket_camera = 1;
        cmd = cmd_load_all_sram;
        return 0;
    }
    if (cmd_l >= 4 && std::strncmp(c, "ls", 2) == 0) {
        read_bank_number(arg);
        cmd = cmd_load_sram_bank;
        return 0;
    }
    if (cmd_l == 2 && c[0] == 'b') {
        cmd = cmd_backup;
        return 0;
    }
    if (cmd_l == 3 && std::strcmp(c, "ba") == 0) {
        cmd = cmd_backup_all;
        return 0;
    }
    if (cmd_l == 4 && std::strcmp(c, "bsa") == 0) {
        cmd = cmd_save_all_sram;
        return 0;
    }
    if (cmd_l == 4 && std::strcmp(c, "bsc") == 0) {
        pocket_camera = 1;
        cmd = cmd_save_all_sram;
        return 0;
    }
    if (cmd_l >= 4 && std::strncmp(c, "bs", 2) == 0) {
        read_bank_number(arg);
        cmd = cmd_save_sram_bank;
        return 0;
    }
    if (cmd_l == 3 && std::strcmp(c, "ts") == 0) {
        cmd = cmd_test_sram;
        return 0;
    }
    if (cmd_l == 3 && std::strcmp(c, "ta") == 0) {
        cmd = cmd_test_all;
        return 0;
    }
    if (cmd_l == 4 && std::strcmp(c, "tsf") == 0) {
        cmd = cmd_test_sram_write;
        return 0;
    }
    if (cmd_l == 2 && (c[0] == 'c' || c[0] == 'e' || c[0] == 'i' || c[0] == 'v')) {
        cmd = static_cast<uint8_t>(c[0]);
        return 0;
    }
    return 1;
}

}  // namespace

uint8_t read_options(int argc, char** argv)
{
    cmd = cmd_write;
    for (int n = 1; n < argc; n++) {
        const char* arg = argv[n];
        if (arg[0] == '-') {
            if (read_option(arg) != 0) return 1;
        } else if (file_name == nullptr) {
            file_name = arg;
        } else {
            return 1;
        }
    }
    return 0;
}

void print_usage()
{
    std::fprintf(stderr, "Usage: kfl14 [-option] <Filename>\n");
    std::fprintf(stderr, "-l   : load ROM file to GB Card.\n");
    std::fprintf(stderr, "-lsa : load 256k/1Mbits sram from PC to GB Card.\n");
    std::fprintf(stderr, "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n");
    std::fprintf(stderr, "-lsc : load 1Mbits sram file from PC to Pocket Camera.\n");
    std::fprintf(stderr, "-b   : auto-detect size and backup entire GB Card to PC.\n");
    std::fprintf(stderr, "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n");
    std::fprintf(stderr, "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n");
    std::fprintf(stderr, "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n");
    std::fprintf(stderr, "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n");
    std::fprintf(stderr, "-v   : verify file in PC with GB Card.\n");
    std::fprintf(stderr, "-e   : erase Flash rom.\n");
    std::fprintf(stderr, "-c   : check ROM file header.\n");
}

// The program name in the text is fixed, so progname goes unused.
void usage(const char* progname)
{
    (void)progname;
    std::fflush(stdout);
    print_usage();
    end_port();
    quit(2);
}
