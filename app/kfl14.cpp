// kfl14: one command per run on the Tolvar card.

#include <cstdio>

#include "app/dump_options.h"
#include "app/feature_options.h"
#include "app/help.h"
#include "app/progress_line.h"
#include "app/quit.h"
#include "app/run.h"
#include "app/save_options.h"
#include "process/output.h"
#include "process/standard_descriptors.h"
#include "start/machine.h"
#include "start/port_listing.h"

int main(int argc, char** argv)
{
    open_standard_descriptors();
    // Where both streams reach one file or terminal, a kfl14: line after
    // the letters begins a line of its own.
    process_watch_lines();
    // The progress letters carry no newline, and they must show as each
    // bank goes by on a terminal and through a pipe alike (kfl14 -b x.gb |
    // tee log): every mark and every message line is written out at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    take_help_options(argc, argv, list_ports);
    take_progress_options(argc, argv);
    if (!take_feature_options(argc, argv)) quit(2);
    // A save option's value it does not take is refused after the banner.
    if (!take_save_options(argc, argv, print_banner)) quit(1);
    take_dump_options(argc, argv);
    // The command line is read once, here; the run sets the process-wide
    // state from it.
    const command_line line = parse_command_line(argc, argv);
    apply_feature_options(line);
    // A file named in two roles is refused before the machine opens the
    // trace and the counters file; the banner still comes first.
    if (!dump_files_apart(line)) {
        print_banner();
        quit(1);
    }
    // Sets up every signal of the run, then the machine. Every run of the
    // commands begins with the banner, one that cannot get the machine too.
    if (open_machine(command_needs_card(line), print_banner) != 0) quit(1);
    quit(run(line));
}
