// The command line: options and at most one file name, in any order.
#pragma once

#include <cstdint>

// A row of the command table (app/commands.h).
struct command;

// What a command line names: the command's row, the file name and the SRAM
// options.
struct command_line {
    const command* selected;
    const char* file_name;
    uint8_t pocket_camera;
    uint8_t sram_bank_num;
    // After a failing reading: the argument that broke the grammar, and for
    // a bank option with more than digits behind it, the option ("-ls").
    const char* rejected = nullptr;
    const char* bad_bank = nullptr;
    // 0 when arguments were given and every one fits the grammar; 1 when
    // none was given or one broke it.
    uint8_t status = 0;
};

// Reads argv[1] to argv[argc - 1] from left to right into line, which holds
// the values the reading starts from. Returns 0 when every argument fits the
// grammar; 1 at the first one that does not (an unknown option or a second
// file name), leaving the later ones unread. Touches no process-wide state.
uint8_t parse_options(int argc, char** argv, command_line& line);

// The value of the long option name in argv[n] ("--dat=FILE") or argv[n + 1]
// ("--dat FILE"), and in words how many words it took; nullptr when argv[n]
// is not the option or its value is missing: the word then stays for the
// grammar, which refuses it and says what it needs.
const char* option_value(const char* name, int n, int argc, char** argv, int& words);

// Takes out of argv the words that take(n) takes, left to right, and lowers
// argc; the other words keep their order. take(n) returns how many words
// from argv[n] on it takes: 0 leaves argv[n] for the next reader, a
// negative count stops the reading (a value it refused, having said so),
// and take_options then returns false.
template <typename Take>
bool take_options(int& argc, char** argv, Take take)
{
    int kept = 1;
    for (int n = 1; n < argc;) {
        const int words = take(n);
        if (words < 0) return false;
        if (words == 0) {
            argv[kept++] = argv[n++];
            continue;
        }
        n += words;
    }
    argv[kept] = nullptr;
    argc = kept;
    return true;
}

// The command line of a run, read once, from the values a run starts with
// ("-l", no file name, no SRAM option). Touches no process-wide state.
command_line parse_command_line(int argc, char** argv);

// Sets cmd, command_example, file_name, pocket_camera and sram_bank_num
// from line.
void set_command_state(const command_line& line);

// Sets cmd to 'w', then reads the command line as parse_options does into
// cmd, file_name, pocket_camera and sram_bank_num, which keep what the
// arguments read before a failing one set.
uint8_t read_options(int argc, char** argv);

// One kfl14: line on standard error that names what in the command line
// broke the grammar: no arguments, the argument, the second file name.
void print_usage_reason(const command_line& line);

// The option summary on standard error.
void print_usage();

// Prints the option summary and the reason print_usage_reason gives,
// releases the card and ends the run with code 2.
[[noreturn]] void usage(const command_line& line);
