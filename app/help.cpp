#include "app/help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/verbose.h"
#include "process/port_listing.h"

namespace {

// One write for the whole text, so that a reader of a pipe sees all of it
// or, when it has gone, nothing.
const char help_text[] =
    "Usage: kfl14 [-option] [--dat FILE] [--report FILE] [file]\n"
    "       kfl14 --backup-save|--restore-save FILE [--mbc2-save 256|512] [--clock MODE] [--report FILE]\n"
    "Drives the Tolvar card, which holds a Game Boy cartridge on a PC's parallel port.\n"
    "Each run prints the banner, finds the card and performs one command.\n"
    "\n"
    "Commands (the last one given counts; options and the file come in any order):\n"
    "  -l FILE, FILE  write the ROM image FILE into the flash cartridge and verify it\n"
    "                (a Macronix chip is erased first)\n"
    "  -v FILE        verify the cartridge against FILE\n"
    "  -b FILE        back up the cartridge into FILE, its size from the cartridge's header\n"
    "  -ba FILE       back up the whole 512 KB or 2 MB flash chip into FILE\n"
    "  -c FILE        check the header and checksum of FILE (needs no card)\n"
    "  -e             erase the flash chip\n"
    "  -i             show the flash chip's identification codes\n"
    "  -bsa FILE      save the whole SRAM (32 KB, or 128 KB on a 16-Mbit cartridge) into FILE\n"
    "  -bsc FILE      save a Pocket Camera's 128 KB SRAM into FILE\n"
    "  -bsN FILE      save SRAM bank N (8 KB; N is decimal digits, as in -bs3) into FILE\n"
    "  -lsa FILE      load FILE into the SRAM from bank 0 on\n"
    "  -lsc FILE      load a Pocket Camera's 128 KB save FILE\n"
    "  -lsN FILE      load the 8 KB FILE into SRAM bank N\n"
    "  -ts            compare the SRAM with the pattern an earlier -tsf wrote\n"
    "  -tsf           test the SRAM: write a pattern into every bank and compare (overwrites the save)\n"
    "  -ta FILE       -l FILE, then -tsf\n"
    "\n"
    "Saves as emulators keep them, sized by the cartridge's header:\n"
    "  --backup-save FILE   save the cartridge's save into FILE: its RAM as the header's RAM size code\n"
    "                 announces (2, 8, 32, 64 or 128 KB; the Pocket Camera's 128 KB); an MBC2's 512 cells;\n"
    "                 an MBC3 clock's RAM with a 48-byte clock trailer; an MBC7's 256-byte EEPROM\n"
    "  --restore-save FILE  load an emulator's save FILE into the cartridge and read it back: the size\n"
    "                 above, 2048 or 8192 bytes for 2 KB, 512 or 256 for an MBC2, the RAM with a 48- or\n"
    "                 44-byte clock trailer or none; any other size is refused before anything is written\n"
    "  --mbc2-save 256|512  an MBC2 save of 256 bytes, two cells a byte (mGBA's), or 512, one a byte\n"
    "                 (the default)\n"
    "  --clock advance|stored|keep  the clock a restore sets: the trailer's moved on by the time since it\n"
    "                 was saved (the default), the trailer's as it stands, or the cartridge's left running\n"
    "\n"
    "Long options:\n"
    "  --dat FILE     with -b, -ba, -v and -c: name the dump as the DAT file FILE lists it\n"
    "  --report FILE  with -b, -ba, -v, -c and the saves: write the dump's facts into FILE\n"
    "  --verbose      one line on standard error per start-up decision (as KFL14_VERBOSE=1)\n"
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
    "  KFL14_DAT=FILE[:FILE]    DAT files as --dat gives them\n"
    "  KFL14_VERBOSE=1     as --verbose\n"
    "\n"
    "Benches: kfl14-sim new DIR makes a simulated card and cartridge; KFL14_SIM=DIR kfl14 ...\n"
    "runs on it, and kfl14-sim show DIR shows what the run did to it.\n"
    "\n"
    "Exit status: 0 success, 1 no port, no card or no flash chip, 2 usage text, 3 a dump that matches\n"
    "no good DAT entry, 255 the command failed, 128+N stopped by signal N.\n"
    "Documentation: man kfl14, man kfl14-sim, and /usr/share/doc/kfl14/.\n";

}  // namespace

void print_help() { std::fputs(help_text, stdout); }

void take_help_options(int& argc, char** argv)
{
    int kept = 1;
    for (int n = 1; n < argc; n++) {
        if (std::strcmp(argv[n], "--help") == 0) {
            print_help();
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(argv[n], "--version") == 0) {
            std::puts("kfl14 " KFL14_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (std::strcmp(argv[n], "--list-ports") == 0) {
            const int code = process_list_ports();
            std::exit(std::fflush(stdout) == 0 ? code : 1);
        }
        if (std::strcmp(argv[n], "--verbose") == 0) {
            verbose_on();
            continue;
        }
        argv[kept++] = argv[n];
    }
    argv[kept] = nullptr;
    argc = kept;
}
