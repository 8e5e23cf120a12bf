#include "app/save_options.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"

namespace {

// The value of option name in argv[n] ("--clock=keep") or argv[n + 1]
// ("--clock keep"), and how many words it took; nullptr when argv[n] is
// not the option or its value is missing: the word then stays for the
// grammar, which refuses it and says what it needs.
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

}  // namespace

bool take_save_options(int& argc, char** argv)
{
    int kept = 1;
    bool given = false;
    bool save_command = false;
    for (int n = 1; n < argc; n++)
        if (std::strcmp(argv[n], "--backup-save") == 0 || std::strcmp(argv[n], "--restore-save") == 0)
            save_command = true;
    for (int n = 1; n < argc;) {
        int words = 0;
        if (const char* size = option_value("--mbc2-save", n, argc, argv, words)) {
            if (std::strcmp(size, "256") != 0 && std::strcmp(size, "512") != 0) {
                std::fprintf(
                    stderr,
                    "kfl14: --mbc2-save %s: give 512 (one cell a byte, as most emulators keep an MBC2 "
                    "save) or 256 (two cells a byte, as mGBA keeps it)\n",
                    size);
                return false;
            }
            mbc2_save_256 = size[1] == '5' ? 1 : 0;
        } else if (const char* clock = option_value("--clock", n, argc, argv, words)) {
            if (std::strcmp(clock, "advance") == 0)
                clock_setting = clock_advance;
            else if (std::strcmp(clock, "stored") == 0)
                clock_setting = clock_stored;
            else if (std::strcmp(clock, "keep") == 0)
                clock_setting = clock_keep;
            else {
                std::fprintf(
                    stderr,
                    "kfl14: --clock %s: give advance (the save's clock moved on by the time since it was "
                    "saved, the default), stored (as the save holds it) or keep (left as it runs)\n",
                    clock);
                return false;
            }
        } else {
            argv[kept++] = argv[n++];
            continue;
        }
        given = true;
        n += words;
    }
    argv[kept] = nullptr;
    argc = kept;
    if (given && !save_command)
        std::fprintf(
            stderr,
            "kfl14: --mbc2-save and --clock apply to --backup-save and --restore-save: this command is "
            "run without them\n");
    return true;
}
