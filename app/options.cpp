#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/quit.h"
#include "common/state.h"
#include "link/link.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Behind "-ls" and "-bs": one or two decimal digits name the SRAM bank;
// anything after the second digit is ignored, and a non-digit right behind
// the prefix keeps the bank number given earlier.
void read_bank_number(const char* digits, uint8_t& bank)
{
    if (!is_digit(digits[0])) return;
    bank = static_cast<uint8_t>(digits[0] - '0');
    if (is_digit(digits[1])) bank = static_cast<uint8_t>(10 * (digits[0] - '0') + (digits[1] - '0'));
}

// The row one option selects, its leading "-" included, or nullptr. The
// whole options are tried before the prefixes, so "-lsa" is not a bank
// option and "-ls" alone is none.
const command* option_command(const char* arg, command_line& line)
{
    for (const command& row : commands) {
        if (row.bank_option) continue;
        if (std::strcmp(arg, row.option) == 0) return &row;
        if (row.camera != nullptr && std::strcmp(arg, row.camera) == 0) {
            line.pocket_camera = 1;
            return &row;
        }
    }
    for (const command& row : commands) {
        if (!row.bank_option) continue;
        const size_t prefix = std::strlen(row.option);
        if (std::strncmp(arg, row.option, prefix) != 0 || arg[prefix] == '\0') continue;
        read_bank_number(arg + prefix, line.sram_bank_num);
        return &row;
    }
    return nullptr;
}

}  // namespace

uint8_t parse_options(int argc, char** argv, command_line& line)
{
    for (int n = 1; n < argc; n++) {
        const char* arg = argv[n];
        if (arg[0] == '-') {
            const command* row = option_command(arg, line);
            if (row == nullptr) return 1;
            // A run without option writes the cartridge, and "-l" says so: it
            // keeps the code an earlier option set.
            if (row->code != cmd_write) line.selected = row;
        } else if (line.file_name == nullptr) {
            line.file_name = arg;
        } else {
            return 1;
        }
    }
    return 0;
}

uint8_t read_options(int argc, char** argv)
{
    command_line line{
        .selected = find_command(cmd_write),
        .file_name = file_name,
        .pocket_camera = pocket_camera,
        .sram_bank_num = sram_bank_num,
    };
    const uint8_t status = parse_options(argc, argv, line);
    cmd = line.selected->code;
    file_name = line.file_name;
    pocket_camera = line.pocket_camera;
    sram_bank_num = line.sram_bank_num;
    return status;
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
