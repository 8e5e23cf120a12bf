/*
 * Builds the help text and answers the options that need no command. print_help puts the fixed
 * head first, then the help lines of each row in commands, then the fixed tail, so a new command
 * shows up through its row alone. take_help_options goes through argv: --help, --version and
 * --list-ports print and end the process on the spot, while --verbose is switched on and taken
 * out, and the run goes on.
 */
#include "app/help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/options.h"
#include "common/verbose.h"

namespace {

// Before the commands' lines, which are their rows'.
const char help_head[] =
    "Usage: kfl14 [-option] [--dat FILE] [--report FILE] [file]\n"
    "       kfl14 --backup-save|--restore-save FILE [--mbc2-save 256|512] [--clock MODE] [--report FILE]\n"
    "       kfl14 --diagnose [--diagnose-sram]\n"
    "Drives the Tolvar card, which holds a Game Boy cartridge on a PC's parallel port.\n"
    "Each run prints the banner, finds the card and performs one command.\n"
    "\n"
    "Commands (the last one given counts; options and the file come in any order):\n";

// After the commands' lines.
const char help_tail[] =
    "\n"
    "Long options:\n"
    "  --dat FILE     with -b, -ba, -v and -c: name the dump as the DAT file FILE lists it\n"
    "  --report FILE  with -b, -ba, -v, -c and the saves: write the dump's facts into FILE\n"
    "  --report-format json|text  the report as one JSON object of the same keys, or as lines\n"
    "                 (default: JSON for a FILE named *.json)\n"
    "  --changed-only with -l: read the cartridge against the image and write only the 256-byte\n"
    "                 pages (Winbond) or 128 KB sectors (Macronix) that differ, then verify them\n"
    "  --reread N     with -b and -ba: read a bank whose two reads differ up to N more times (1 to\n"
    "                 16) until two agree, else save each byte's majority; name its flipped bits\n"
    "  --name-from-dat  with -b and -ba: rename a good dump to its DAT entry's ROM name, in its\n"
    "                 folder, never replacing a file\n"
    "  --diagnose-sram  with --diagnose: also test the save RAM, writing a few bytes of each bank\n"
    "                 and putting them back\n"
    "  --verbose      one line on standard error per start-up decision (as KFL14_VERBOSE=1)\n"
    "  --progress     a live progress line on standard error (done, rate, time left), also when\n"
    "                 it is no terminal (without it: when it is one)\n"
    "  --no-progress  no progress line, also on a terminal\n"
    "  --list-ports   list the parallel ports the kernel (or a bench's model of it) lists, with\n"
    "                 their modes, holder and device; touches no port\n"
    "  --help         this help; --version the version\n"
    "\n"
    "Environment:\n"
    "  KFL14_SIM=DIR       run on the simulated bench DIR (made by kfl14-sim new DIR)\n"
    "  KFL14_IO=ppdev|raw  the way to the ports: the kernel's ppdev driver or raw port I/O;\n"
    "                      unset: ppdev where the port's device opens, else raw\n"
    "  KFL14_PORTS=0x378[,0x278]  the printer-port table, bases or /dev/parportN;\n"
    "                      unset: the first two kernel ports\n"
    "  KFL14_PACE_NS=N     at least N nanoseconds between two port accesses\n"
    "  KFL14_TRACE=FILE    append every port access to FILE\n"
    "  KFL14_SIM_COUNTERS=FILE  with KFL14_SIM, the run's port access counts\n"
    "  KFL14_SIM_CYCLES=FILE    with KFL14_SIM and KFL14_IO, the port cycles of the kernel's models\n"
    "  KFL14_DAT=FILE[:FILE]    DAT files as --dat gives them\n"
    "  KFL14_VERBOSE=1     as --verbose\n"
    "\n"
    "Benches: kfl14-sim new DIR makes a simulated card and cartridge; KFL14_SIM=DIR kfl14 ...\n"
    "runs on it, and kfl14-sim show DIR shows what the run did to it.\n"
    "\n"
    "Exit status: 0 success, 1 no port, no card or no flash chip, 2 usage text, 3 a dump that matches\n"
    "no good DAT entry, 4 --diagnose found a fault, 255 the command failed, 128+N stopped by signal N.\n"
    "Documentation: man kfl14, man kfl14-sim, and /usr/share/doc/kfl14/.\n";

}  // namespace

// One write for the whole text, so that a reader of a pipe sees all of it
// or, when it has gone, nothing.
void print_help()
{
    // The two sizes cover the head and the tail, and the 4096 bytes are for the lines of all the
    // rows together. Those lines must fit in that room: used grows by the length snprintf wanted
    // to write, not by what it stored, so the room left is right only as long as nothing is cut.
    static char text[sizeof help_head + sizeof help_tail + 4096];
    // strcpy returns its destination, so this copies the head and measures it in one go; used then
    // points at the terminator, where the next piece begins.
    std::size_t used = std::strlen(std::strcpy(text, help_head));
    const auto add = [&used](const char* lines) {
        // A row without a camera option has no camera_help, and a null pointer must not reach
        // "%s". The lines go in as an argument and not as the format, so a percent sign in a help
        // text would print as it is.
        if (lines == nullptr) return;
        used += static_cast<std::size_t>(std::snprintf(text + used, sizeof text - used, "%s", lines));
    };
    for (const command& row : commands) {
        add(row.help);
        add(row.camera_help);
    }
    add(help_tail);
    std::fputs(text, stdout);
}

void take_help_options(int& argc, char** argv, int (*list_ports)())
{
    // Whichever of the three printing options is met first ends the run, so words not reached by
    // then have no effect.
    take_options(argc, argv, [argv, list_ports](int n) {
        if (std::strcmp(argv[n], "--help") == 0) {
            print_help();
            // Flushing before the exit shows whether the text really went out: output to a full
            // disk, for instance, fails here and gives 1 instead of 0.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(argv[n], "--version") == 0) {
            // KFL14_VERSION must expand to a string literal, because the compiler joins it to the
            // text in front of it.
            std::puts("kfl14 " KFL14_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(argv[n], "--list-ports") == 0) {
            const int code = list_ports();
            // The status of list_ports is kept as the exit code unless its output could not be
            // written. It comes in as a function pointer, so this code needs no knowledge of the
            // ports.
            std::exit(std::fflush(stdout) == 0 ? code : 1);
        }
        // 0 leaves a word in argv for the later option readers; the 1 below takes out --verbose
        // alone, as it has no value.
        if (std::strcmp(argv[n], "--verbose") != 0) return 0;
        verbose_on();
        return 1;
    });
}
