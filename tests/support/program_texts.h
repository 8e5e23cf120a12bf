// kfl14's own texts as a user reads them, for tests that predict its
// output: the banner, the usage text, the start-up's reports, the chips'
// codes and the header report of the default test image. The report's line
// for each code is in tests/support/header_lines.h.
#pragma once

#include <csignal>
#include <cstring>
#include <string>

namespace test {

inline const std::string banner = "\n--- Parallel EPP/SPP Port to GB Varnix program version 1.4 ---\n";
// The line a run stopped by the signal sig ends its standard error with.
inline std::string stopped_by(int sig)
{
    const std::string head = std::string("kfl14: stopped by SIG") + sigabbrev_np(sig) + " (exit status " +
                             std::to_string(128 + sig) + "): ";
    if (sig == SIGPIPE)
        return head +
               "the program reading standard output ended before the run did; let it read to the end, or send "
               "the output to a file\n";
    return head +
           "any file being written was dropped, the file under its name kept as it was; run the command "
           "again to finish it\n";
}
inline const std::string found_at_port1 = "Tolvar card found at port1(EPP and SPP)\n";
inline const std::string no_printer_port = "No Printer Port Avialable!\a\n";
inline const std::string no_card = "\nNo Tolvar card present!!!\a\n\n";
inline const std::string no_flash = "Flash memory not present!!!\a\n";
// What "-i" shows of each chip.
inline const std::string winbond_codes = "Manufacturer Code : da\nDevice Code : 46\n";
inline const std::string macronix_codes =
    "Manufacturer Code : c2\nDevice Code : f1\nFirst 16k protection Code : 0\n";
// The header report of the default test image (64 KB, MBC5 with 32 KB RAM), as "-l", "-v" and "-b" print it.
inline const std::string header_64k =
    "checking rom information...\n"
    "Game Name = KFL14 TEST\n"
    "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n"
    "Rom size(1) = 512kBit = 64kB = 4 banks\n"
    "Ram size(3) = 256kBit = 32kB = 4 banks\n";

inline const std::string usage_text =
    "Usage: kfl14 [-option] <Filename>\n"
    "-l   : load ROM file to GB Card.\n"
    "-lsa : load 256k/1Mbits sram from PC to GB Card.\n"
    "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n"
    "-lsc : load 1Mbits sram file from PC to Pocket Camera.\n"
    "-b   : auto-detect size and backup entire GB Card to PC.\n"
    "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n"
    "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n"
    "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n"
    "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n"
    "-v   : verify file in PC with GB Card.\n"
    "-e   : erase Flash rom.\n"
    "-c   : check ROM file header.\n";

}  // namespace test
