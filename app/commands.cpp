/*
 * Holds the command table and the routines behind those rows that need more than one call into
 * other modules. An option selects a row, the row's code goes into cmd, and dispatch finds the row
 * again with find_command; the row's flags then decide what set-up runs before the routine.
 * Routines take no arguments, so they work on shared state such as file_name, mix, header_ok and
 * features, and the status they return becomes the exit code. A new row needs command_count raised
 * with it: too many rows do not compile, and too few leave a trailing row whose option and routine
 * are null.
 */
#include "app/commands.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/feature_options.h"
#include "common/state.h"
#include "diagnose/diagnose.h"
#include "flash/detect.h"
#include "flash/erase.h"
#include "flash/flash_chip.h"
#include "rom/cart_file.h"
#include "rom/changed_write.h"
#include "rom/header.h"
#include "sram/save_file.h"
#include "sram/self_test.h"
#include "sram/sram_transfer.h"

namespace {

// Wraps disp_id to fit the table's routine type. The status is always 0, because the row's
// needs_flash makes dispatch turn a cartridge without a flash chip away before this runs.
uint8_t show_id()
{
    disp_id();
    return 0;
}

// "-ts" compares the SRAM with the pattern "-tsf" writes; an SRAM that holds
// a game's save fails it, and the message alone does not say why.
uint8_t test_sram_pattern()
{
    const uint8_t status = test_sram_v();
    if (status != 0) {
        // What the test printed may still wait in stdout's buffer, while stderr is written at
        // once. Flushing first keeps this explanation behind that output when both go to the same
        // terminal or file; the other messages in this file flush for the same reason.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "kfl14: -ts compares the SRAM with the pattern that -tsf writes, and it found another "
                     "content (a game's save, or nothing written by -tsf): to test the SRAM, run -tsf, which "
                     "overwrites the save (back it up first with -bsa)\n");
    }
    return status;
}

// A header that reads 0xFF throughout is an erased flash chip's.
bool header_blank()
{
    // A Game Boy header runs from 0x100 to 0x14F, which is 0x50 bytes. The loop looks at what the
    // last header read left in mix.buffer, so the answer means something only after such a read; a
    // single byte other than 0xFF makes it false.
    for (size_t n = 0; n < 0x50; n++)
        if (mix.buffer[n] != 0xFF) return false;
    return true;
}

// Runs for both -b and -ba. The status of backup is passed on unchanged; the blank-chip message
// only explains a failure and never turns one into a success.
uint8_t backup_cart()
{
    const uint8_t status = backup();
    // All three conditions are needed: a backup that failed although the header passed has another
    // cause, and a header that failed with other bytes in it is not an erased chip's. The buffer
    // is looked at last, once backup has had its turn at reading the header.
    if (status != 0 && header_ok == 0 && header_blank()) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "kfl14: the cartridge's header reads 0xFF throughout, as an erased flash chip does: "
                     "the chip is blank, there is nothing to back up; write an image into it with -l\n");
    }
    return status;
}

}  // namespace

// "-l" names the command a run does without option; it sets no code (see
// parse_options). The usage text lists the options apart, as its own
// literal; the help text lists the rows' own lines, in the rows' order.
const command commands[command_count] = {
    {.code = cmd_write,
     .option = "-l",
     .routine = write_cart,
     .needs_flash = true,
     .example = "kfl14 -l game.gb",
     .timed_as = model::Command::write,
     .help = "  -l FILE, FILE  write the ROM image FILE into the flash cartridge and verify it\n"
             "                (a Macronix chip is erased first)\n"},
    {.code = cmd_verify,
     .option = "-v",
     .routine = verify_cart_from_file,
     .before_sram_banks = true,
     .example = "kfl14 -v game.gb",
     .dumps = dump_kind::verify,
     .timed_as = model::Command::verify,
     .help = "  -v FILE        verify the cartridge against FILE\n"},
    {.code = cmd_backup,
     .option = "-b",
     .routine = backup_cart,
     .before_sram_banks = true,
     .example = "kfl14 -b back.gb",
     .writes = "the backup",
     .dumps = dump_kind::backup,
     .timed_as = model::Command::backup,
     .help = "  -b FILE        back up the cartridge into FILE, its size from the cartridge's header\n"},
    {.code = cmd_backup_all,
     .option = "-ba",
     .routine = backup_cart,
     .before_sram_banks = true,
     .example = "kfl14 -ba back.gb",
     .writes = "the backup",
     .dumps = dump_kind::whole_chip,
     .timed_as = model::Command::backup_all,
     .help = "  -ba FILE       back up the whole 512 KB or 2 MB flash chip into FILE\n"},
    {.code = cmd_check,
     .option = "-c",
     .routine = check_rom_file,
     .needs_card = false,
     .example = "kfl14 -c game.gb",
     .dumps = dump_kind::check,
     .help = "  -c FILE        check the header and checksum of FILE (needs no card)\n"},
    {.code = cmd_erase,
     .option = "-e",
     .routine = erase,
     .needs_flash = true,
     .timed_as = model::Command::erase,
     .help = "  -e             erase the flash chip\n"},
    {.code = cmd_id,
     .option = "-i",
     .routine = show_id,
     .needs_flash = true,
     .help = "  -i             show the flash chip's identification codes\n"},
    {.code = cmd_save_all_sram,
     .option = "-bsa",
     .routine = read_all_sram_to_file,
     .camera = "-bsc",
     .example = "kfl14 -bsa save.sav",
     .camera_example = "kfl14 -bsc camera.sav",
     .writes = "the save",
     .help = "  -bsa FILE      save the whole SRAM (32 KB, or 128 KB on a 16-Mbit cartridge) into FILE\n",
     .camera_help = "  -bsc FILE      save a Pocket Camera's 128 KB SRAM into FILE\n"},
    {.code = cmd_save_sram_bank,
     .option = "-bs",
     .routine = read_8k_sram_to_file,
     .bank_option = true,
     .example = "kfl14 -bs3 bank.sav",
     .writes = "the save",
     .help = "  -bsN FILE      save SRAM bank N (8 KB; N is decimal digits, as in -bs3) into FILE\n"},
    {.code = cmd_load_all_sram,
     .option = "-lsa",
     .routine = write_all_sram_from_file,
     .camera = "-lsc",
     .example = "kfl14 -lsa save.sav",
     .camera_example = "kfl14 -lsc camera.sav",
     .help = "  -lsa FILE      load FILE into the SRAM from bank 0 on\n",
     .camera_help = "  -lsc FILE      load a Pocket Camera's 128 KB save FILE\n"},
    {.code = cmd_load_sram_bank,
     .option = "-ls",
     .routine = write_8k_sram_from_file,
     .bank_option = true,
     .example = "kfl14 -ls3 bank.sav",
     .help = "  -lsN FILE      load the 8 KB FILE into SRAM bank N\n"},
    {.code = cmd_test_sram,
     .option = "-ts",
     .routine = test_sram_pattern,
     .needs_flash = true,
     .help = "  -ts            compare the SRAM with the pattern an earlier -tsf wrote\n"},
    {.code = cmd_test_sram_write,
     .option = "-tsf",
     .routine = test_sram_wv,
     .needs_flash = true,
     .help =
         "  -tsf           test the SRAM: write a pattern into every bank and compare (overwrites the save)\n"},
    {.code = cmd_test_all,
     .option = "-ta",
     .routine = test_all,
     .needs_flash = true,
     .example = "kfl14 -ta game.gb",
     .help = "  -ta FILE       -l FILE, then -tsf\n"},
    // Saves as emulators keep them, sized by the cartridge's header: they
    // read the header themselves and need no bank count.
    {.code = cmd_backup_save,
     .option = "--backup-save",
     .routine = backup_save,
     .before_sram_banks = true,
     .example = "kfl14 --backup-save game.sav",
     .writes = "the save",
     .dumps = dump_kind::save,
     .timed_as = model::Command::save_sram,
     .help =
         "\n"
         "Saves as emulators keep them, sized by the cartridge's header:\n"
         "  --backup-save FILE   save the cartridge's save into FILE: its RAM as the header's RAM size code\n"
         "                 announces (2, 8, 32, 64 or 128 KB; the Pocket Camera's 128 KB); an MBC2's 512 cells;\n"
         "                 an MBC3 clock's RAM with a 48-byte clock trailer; an MBC7's 256-byte EEPROM\n"},
    {.code = cmd_restore_save,
     .option = "--restore-save",
     .routine = restore_save,
     .before_sram_banks = true,
     .example = "kfl14 --restore-save game.sav",
     .dumps = dump_kind::save,
     .timed_as = model::Command::load_sram,
     .help =
         "  --restore-save FILE  load an emulator's save FILE into the cartridge and read it back: the size\n"
         "                 above, 2048 or 8192 bytes for 2 KB, 512 or 256 for an MBC2, the RAM with a 48- or\n"
         "                 44-byte clock trailer or none; any other size is refused before anything is written\n"
         "  --mbc2-save 256|512  an MBC2 save of 256 bytes, two cells a byte (mGBA's), or 512, one a byte\n"
         "                 (the default)\n"
         "  --clock advance|stored|keep  the clock a restore sets: the trailer's moved on by the time since it\n"
         "                 was saved (the default), the trailer's as it stands, or the cartridge's left running\n"},
    {.code = cmd_diagnose,
     .option = "--diagnose",
     .routine = diagnose,
     .before_sram_banks = true,
     .help = "  --diagnose     check the cartridge in about a second: no cartridge, a stuck or shorted data\n"
             "                line, an address line that does not reach it, bank switching, unsteady\n"
             "                reads; each fault one line with what to do (exit 4 when one is found)\n"},
};

// Walks the rows in table order and returns the first match, so two rows must not share a code:
// the later one would never be found. The pointer leads into the constant table and stays valid
// for the whole run.
const command* find_command(uint8_t code)
{
    for (const command& row : commands)
        if (row.code == code) return &row;
    return nullptr;
}

uint8_t check_rom_file()
{
    // The header goes first, and any nonzero result from it ends the check as 0xFF, so the
    // checksum pass runs only on an image whose header passed.
    if (check_header(0) != 0) return 0xFF;
    return chk_gcrc();
}

// Any nonzero result becomes diagnose_found. Passed on as it stands, a result of 3 would read as
// exit status 3, which the help text gives to a dump that matches no good DAT entry.
uint8_t diagnose() { return diagnose_cartridge(features.diagnose_sram) == 0 ? 0 : diagnose_found; }

uint8_t write_cart()
{
    // apply_feature_options leaves changed_only set only for cmd_write, so without the option this
    // is the plain write of the whole image.
    if (!features.changed_only) return write_cart_from_file();
    const uint8_t status = write_cart_changed_only();
    // Told only after a write that succeeded; after a failure the status alone goes back to the
    // caller.
    if (status == 0) tell_changed_write(file_name);
    return status;
}

// Calls write_cart_from_file and not write_cart, so the image is written whole whatever features
// holds. The order matters too: the SRAM test overwrites the save, and a failed cartridge write
// returns before it gets that far.
uint8_t test_all()
{
    if (write_cart_from_file() != 0) return 0xFF;
    return test_sram_wv();
}

uint8_t flash_not_present()
{
    // The short message goes to standard output and rings the terminal's bell (\a); the longer
    // explanation below goes to standard error.
    std::printf("Flash memory not present!!!\a\n");
    // These are the bytes of the latest identification, so a probe must have run before. In
    // dispatch that is the one in set_sram_banks, just ahead of this call.
    const id_answer& answer = last_id_answer();
    char winbond[8];
    char macronix[8];
    describe_codes(answer.winbond, winbond, sizeof winbond);
    describe_codes(answer.macronix, macronix, sizeof macronix);
    // Every chip's codes: "da 46 or c2 f1".
    char codes[8 * std::size(flash_chips)] = "";
    for (const flash_chip& chip : flash_chips) {
        // Each turn appends at the present end of the text, and only the first goes without " or
        // ". Two chips need 5 characters for "da 46", 9 for " or c2 f1" and 1 for the terminator,
        // 15 of the 16 bytes that 8 per chip give. From the second chip on an entry takes 9 bytes,
        // so check the array's size when flash_chips grows.
        const size_t used = std::strlen(codes);
        std::snprintf(codes + used, sizeof codes - used, "%s%02x %02x", used == 0 ? "" : " or ",
                      chip.manufacturer_code, chip.device_code);
    }
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "kfl14: the cartridge showed %s to the %s identification and %s to the %s one, not the codes "
        "of a flash chip (%s): a mask-ROM cartridge cannot be written or erased, though -b, -v and "
        "the SRAM saves and loads work on it; a flash cartridge that answers so is badly seated: "
        "reseat it\n",
        winbond, winbond_chip.maker, macronix, macronix_chip.maker, codes);
    return 1;
}
