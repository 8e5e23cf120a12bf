#include "app/commands.h"

#include <cstdio>

#include "common/state.h"
#include "flash/detect.h"
#include "flash/erase.h"
#include "rom/cart_file.h"
#include "rom/header.h"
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
// read_options). The usage text lists the options apart, as its own literal.
const command commands[command_count] = {
    {.code = cmd_write,
     .option = "-l",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = write_cart_from_file},
    {.code = cmd_load_all_sram,
     .option = "-lsa",
     .camera_option = "-lsc",
     .bank_option = false,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = true,
     .routine = write_all_sram_from_file},
    {.code = cmd_load_sram_bank,
     .option = "-ls",
     .camera_option = nullptr,
     .bank_option = true,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = true,
     .routine = write_8k_sram_from_file},
    {.code = cmd_save_all_sram,
     .option = "-bsa",
     .camera_option = "-bsc",
     .bank_option = false,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = true,
     .routine = read_all_sram_to_file},
    {.code = cmd_save_sram_bank,
     .option = "-bs",
     .camera_option = nullptr,
     .bank_option = true,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = true,
     .routine = read_8k_sram_to_file},
    {.code = cmd_id,
     .option = "-i",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = show_id},
    {.code = cmd_erase,
     .option = "-e",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = erase},
    {.code = cmd_test_sram,
     .option = "-ts",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = test_sram_v},
    {.code = cmd_test_sram_write,
     .option = "-tsf",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = test_sram_wv},
    {.code = cmd_test_all,
     .option = "-ta",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = true,
     .sram_banks = true,
     .routine = test_all},
    {.code = cmd_backup,
     .option = "-b",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = false,
     .routine = backup},
    {.code = cmd_backup_all,
     .option = "-ba",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = false,
     .routine = backup},
    {.code = cmd_verify,
     .option = "-v",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = true,
     .needs_flash = false,
     .sram_banks = false,
     .routine = verify_cart_from_file},
    {.code = cmd_check,
     .option = "-c",
     .camera_option = nullptr,
     .bank_option = false,
     .needs_card = false,
     .needs_flash = false,
     .sram_banks = false,
     .routine = check_rom_file},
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
    return 1;
}
