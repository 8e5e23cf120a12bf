#include "app/commands.h"

#include <cstdio>

#include "common/state.h"
#include "flash/detect.h"
#include "flash/erase.h"
#include "rom/cart_file.h"
#include "rom/header.h"
#include "sram/save_file.h"
#include "sram/sram_test.h"
#include "sram/sram_transfer.h"

namespace {

uint8_t show_id()
{
    disp_id();
    return 0;
}

}  // namespace

// "-l" names the command a run does without option; it sets no code (see
// parse_options). The usage text lists the options apart, as its own literal.
const command commands[command_count] = {
    {.code = cmd_write,
     .option = "-l",
     .routine = write_cart_from_file,
     .needs_flash = true,
     .example = "kfl14 -l game.gb"},
    {.code = cmd_load_all_sram,
     .option = "-lsa",
     .routine = write_all_sram_from_file,
     .camera = "-lsc",
     .example = "kfl14 -lsa save.sav",
     .camera_example = "kfl14 -lsc camera.sav"},
    {.code = cmd_load_sram_bank,
     .option = "-ls",
     .routine = write_8k_sram_from_file,
     .bank_option = true,
     .example = "kfl14 -ls3 bank.sav"},
    {.code = cmd_save_all_sram,
     .option = "-bsa",
     .routine = read_all_sram_to_file,
     .camera = "-bsc",
     .example = "kfl14 -bsa save.sav",
     .camera_example = "kfl14 -bsc camera.sav"},
    {.code = cmd_save_sram_bank,
     .option = "-bs",
     .routine = read_8k_sram_to_file,
     .bank_option = true,
     .example = "kfl14 -bs3 bank.sav"},
    {.code = cmd_id, .option = "-i", .routine = show_id, .needs_flash = true},
    {.code = cmd_erase, .option = "-e", .routine = erase, .needs_flash = true},
    {.code = cmd_test_sram, .option = "-ts", .routine = test_sram_v, .needs_flash = true},
    {.code = cmd_test_sram_write, .option = "-tsf", .routine = test_sram_wv, .needs_flash = true},
    {.code = cmd_test_all,
     .option = "-ta",
     .routine = test_all,
     .needs_flash = true,
     .example = "kfl14 -ta game.gb"},
    {.code = cmd_backup,
     .option = "-b",
     .routine = backup,
     .before_sram_banks = true,
     .example = "kfl14 -b back.gb"},
    {.code = cmd_backup_all,
     .option = "-ba",
     .routine = backup,
     .before_sram_banks = true,
     .example = "kfl14 -ba back.gb"},
    {.code = cmd_verify,
     .option = "-v",
     .routine = verify_cart_from_file,
     .before_sram_banks = true,
     .example = "kfl14 -v game.gb"},
    {.code = cmd_check,
     .option = "-c",
     .routine = check_rom_file,
     .needs_card = false,
     .example = "kfl14 -c game.gb"},
    // Saves as emulators keep them, sized by the cartridge's header: they
    // read the header themselves and need no bank count.
    {.code = cmd_backup_save,
     .option = "--backup-save",
     .routine = backup_save,
     .before_sram_banks = true,
     .example = "kfl14 --backup-save game.sav"},
    {.code = cmd_restore_save,
     .option = "--restore-save",
     .routine = restore_save,
     .before_sram_banks = true,
     .example = "kfl14 --restore-save game.sav"},
};

const command* find_command(uint8_t code)
{
    for (const command& row : commands)
        if (row.code == code) return &row;
    return nullptr;
}

uint8_t check_rom_file()
{
    if (check_header(0) != 0) return 0xFF;
    return chk_gcrc();
}

uint8_t test_all()
{
    if (write_cart_from_file() != 0) return 0xFF;
    return test_sram_wv();
}

uint8_t flash_not_present()
{
    std::printf("Flash memory not present!!!\a\n");
    const id_answer& answer = last_id_answer();
    char winbond[8];
    char macronix[8];
    describe_codes(answer.winbond, winbond, sizeof winbond);
    describe_codes(answer.macronix, macronix, sizeof macronix);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "kfl14: the cartridge showed %s to the Winbond identification and %s to the Macronix one, "
                 "not the codes of a flash chip (da 46 or c2 f1): a mask-ROM cartridge cannot be written or "
                 "erased, though -b, -v and the SRAM saves and loads work on it; a flash cartridge that "
                 "answers so is badly seated: reseat it\n",
                 winbond, macronix);
    return 1;
}
