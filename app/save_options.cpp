/*
 * Takes the two save options out of the command line and puts their values into the shared state
 * the save commands read. take_options walks argv with a lambda that answers how many words belong
 * to it: 0 for a word of another kind, -1 for a value it refuses. A refusal ends the call with
 * false, after before_refusal has run and before the message is printed.
 */
#include "app/save_options.h"

#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "common/state.h"

bool take_save_options(int& argc, char** argv, void (*before_refusal)())
{
    bool given = false;
    bool save_command = false;
    for (int n = 1; n < argc; n++)
        if (std::strcmp(argv[n], "--backup-save") == 0 || std::strcmp(argv[n], "--restore-save") == 0)
            save_command = true;
    const bool taken = take_options(argc, argv, [&](int n) {
        int words = 0;
        if (const char* size = option_value("--mbc2-save", n, argc, argv, words)) {
            if (std::strcmp(size, "256") != 0 && std::strcmp(size, "512") != 0) {
                before_refusal();
                std::fprintf(
                    stderr,
                    "kfl14: --mbc2-save %s: give 512 (one cell a byte, as most emulators keep an MBC2 "
                    "save) or 256 (two cells a byte, as mGBA keeps it)\n",
                    size);
                return -1;
            }
            // Past the check above size is "256" or "512", so its second character tells them
            // apart: '5' in "256" gives 1, '1' in "512" gives 0.
            mbc2_save_256 = size[1] == '5' ? 1 : 0;
        } else if (const char* clock = option_value("--clock", n, argc, argv, words)) {
            if (std::strcmp(clock, "advance") == 0)
                clock_setting = clock_advance;
            else if (std::strcmp(clock, "stored") == 0)
                clock_setting = clock_stored;
            else if (std::strcmp(clock, "keep") == 0)
                clock_setting = clock_keep;
            else {
                before_refusal();
                std::fprintf(
                    stderr,
                    "kfl14: --clock %s: give advance (the save's clock moved on by the time since it was "
                    "saved, the default), stored (as the save holds it) or keep (left as it runs)\n",
                    clock);
                return -1;
            }
        } else {
            return 0;
        }
        given = true;
        return words;
    });
    if (!taken) return false;
    // Options without a save command are no error: the note is printed and the run goes on with
    // true.
    if (given && !save_command)
        std::fprintf(
            stderr,
            "kfl14: --mbc2-save and --clock apply to --backup-save and --restore-save: this command is "
            "run without them\n");
    return true;
}
