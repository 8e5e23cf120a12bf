#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/quit.h"
#include "common/state.h"
#include "link/link.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(const char* text)
{
    for (; *text != '\0'; text++)
        if (!is_digit(*text)) return false;
    return true;
}

// Behind "-ls" and "-bs": the first one or two decimal digits name the SRAM
// bank, and the digits after the second are ignored. Returns false for
// anything but digits there ("-lsn" as the usage text writes it, "-ls7x"),
// which would otherwise run on a bank the user did not name.
bool read_bank_number(const char* digits, uint8_t& bank)
{
    if (!all_digits(digits)) return false;
    bank = static_cast<uint8_t>(digits[0] - '0');
    if (is_digit(digits[1])) bank = static_cast<uint8_t>(10 * (digits[0] - '0') + (digits[1] - '0'));
    return true;
}

// The row one option selects, its leading "-" included, or nullptr. The
// whole options are tried before the prefixes, so "-lsa" is not a bank
// option; "-ls" alone is none, and neither is a bank option with anything
// but digits behind it, which sets line.bad_bank.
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
        if (std::strncmp(arg, row.option, prefix) != 0) continue;
        if (arg[prefix] == '\0' || !read_bank_number(arg + prefix, line.sram_bank_num)) {
            line.bad_bank = row.option;
            return nullptr;
        }
        return &row;
    }
    return nullptr;
}

}  // namespace

const char* option_value(const char* name, int n, int argc, char** argv, int& words)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(argv[n], name, length) != 0) return nullptr;
    const char* rest = argv[n] + length;
    if (*rest == '=' && rest[1] != '\0') {
        words = 1;
        return rest + 1;
    }
    if (*rest != '\0' || n + 1 >= argc) return nullptr;
    words = 2;
    return argv[n + 1];
}

uint8_t parse_options(int argc, char** argv, command_line& line)
{
    for (int n = 1; n < argc; n++) {
        const char* arg = argv[n];
        if (arg[0] == '-') {
            const command* row = option_command(arg, line);
            if (row == nullptr) {
                line.rejected = arg;
                return 1;
            }
            // A run without option writes the cartridge, and "-l" says so: it
            // keeps the code an earlier option set.
            if (row->code != cmd_write) line.selected = row;
        } else if (line.file_name == nullptr) {
            line.file_name = arg;
        } else {
            line.rejected = arg;
            return 1;
        }
    }
    return 0;
}

namespace {

// A long option that takes a value, and what the value is.
struct valued_option {
    const char* name;
    const char* value;
    const char* placeholder = "FILE";
};

constexpr valued_option valued_options[] = {
    {"--dat", "the DAT file to look the dump up in"},
    // Before "--report", which it begins with.
    {"--report-format", "json or text", "json"},
    {"--report", "the file to write the dump's facts into"},
    {"--reread", "the count of further reads of an unsteady bank", "N"},
    {"--mbc2-save", "the size of an MBC2 save, 256 or 512", "256"},
    {"--clock", "what a restore does with the clock, advance, stored or keep", "advance"},
};

// The valued option that word names without its value ("--dat", "--dat="), or nullptr.
const valued_option* missing_value(const char* word)
{
    for (const valued_option& option : valued_options) {
        const size_t length = std::strlen(option.name);
        if (std::strncmp(word, option.name, length) == 0 &&
            (word[length] == '\0' || std::strcmp(word + length, "=") == 0))
            return &option;
    }
    return nullptr;
}

}  // namespace

void print_usage_reason(const command_line& line)
{
    if (line.rejected == nullptr) {
        std::fprintf(stderr,
                     "kfl14: no command was given: name an option and a file, as in kfl14 -c game.gb; "
                     "kfl14 --help shows every command\n");
    } else if (line.bad_bank != nullptr) {
        std::fprintf(stderr,
                     "kfl14: %s: the bank number behind %s is decimal digits only, as in %s3; "
                     "kfl14 --help shows every command\n",
                     line.rejected, line.bad_bank, line.bad_bank);
    } else if (line.rejected[0] != '-') {
        std::fprintf(stderr, "kfl14: %s is a second file name after %s: a run takes one file\n",
                     line.rejected, line.file_name);
    } else if (const valued_option* option = missing_value(line.rejected)) {
        std::fprintf(stderr, "kfl14: %s needs a value, %s: %s %s or %s=%s\n", option->name, option->value,
                     option->name, option->placeholder, option->name, option->placeholder);
    } else if (std::strcmp(line.rejected, "-h") == 0) {
        std::fprintf(stderr, "kfl14: kfl14 --help shows every command, option and environment variable\n");
    } else {
        std::fprintf(stderr, "kfl14: %s is not an option of kfl14: kfl14 --help shows every command\n",
                     line.rejected);
    }
}

command_line parse_command_line(int argc, char** argv)
{
    command_line line{
        .selected = find_command(cmd_write),
        .file_name = nullptr,
        .pocket_camera = 0,
        .sram_bank_num = 0,
    };
    line.status = argc <= 1 ? 1 : parse_options(argc, argv, line);
    return line;
}

void set_command_state(const command_line& line)
{
    cmd = line.selected->code;
    command_example = line.pocket_camera != 0 && line.selected->camera_example != nullptr
                          ? line.selected->camera_example
                          : line.selected->example;
    file_name = line.file_name;
    pocket_camera = line.pocket_camera;
    sram_bank_num = line.sram_bank_num;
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
    set_command_state(line);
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

// The program name in the text is fixed, so the line's argv[0] goes unused.
void usage(const command_line& line)
{
    std::fflush(stdout);
    print_usage();
    print_usage_reason(line);
    end_port();
    quit(2);
}
