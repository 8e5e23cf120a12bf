#include "app/dispatch.h"

#include <cstdio>

#include "common/state.h"
#include "flash/detect.h"
#include "flash/erase.h"
#include "rom/cart_file.h"
#include "rom/header.h"
#include "sram/sram_access.h"
#include "sram/sram_test.h"
#include "sram/sram_transfer.h"

namespace {

struct command_entry {
    uint8_t code;
    uint8_t (*routine)();
};

uint8_t show_id()
{
    disp_id();
    return 0;
}

// Writing, erasing, identifying and the SRAM tests need a flash chip.
uint8_t flash_not_present()
{
    std::printf("Flash memory not present!!!\a\n");
    return 1;
}

constexpr command_entry flash_table[] = {
    {cmd_test_all, test_all},
    {cmd_load_all_sram, write_all_sram_from_file},
    {cmd_save_all_sram, read_all_sram_to_file},
    {cmd_test_sram_write, test_sram_wv},
    {cmd_erase, erase},
    {cmd_id, show_id},
    {cmd_load_sram_bank, write_8k_sram_from_file},
    {cmd_save_sram_bank, read_8k_sram_to_file},
    {cmd_test_sram, test_sram_v},
    {cmd_write, write_cart_from_file},
};

constexpr command_entry no_flash_table[] = {
    {cmd_test_all, flash_not_present},
    {cmd_load_all_sram, write_all_sram_from_file},
    {cmd_save_all_sram, read_all_sram_to_file},
    {cmd_test_sram_write, flash_not_present},
    {cmd_erase, flash_not_present},
    {cmd_id, flash_not_present},
    {cmd_load_sram_bank, write_8k_sram_from_file},
    {cmd_save_sram_bank, read_8k_sram_to_file},
    {cmd_test_sram, flash_not_present},
    {cmd_write, flash_not_present},
};

template <size_t n>
uint8_t run_from(const command_entry (&table)[n])
{
    for (const command_entry& entry : table)
        if (entry.code == cmd) return entry.routine();
    return 0;
}

}  // namespace

uint8_t check_rom_file()
{
    if (check_header(0) != 0) return 0xFF;
    return chk_gcrc();
}

uint8_t dispatch_flash() { return run_from(flash_table); }

uint8_t dispatch_no_flash() { return run_from(no_flash_table); }

void set_size_limit()
{
    if (eeprom_type == 4)
        maxfilesize = 0x80000;
    else if (eeprom_type == 16)
        maxfilesize = 0x200000;
}

uint8_t run_command()
{
    check_eeprom();
    set_size_limit();

    if (cmd == cmd_backup || cmd == cmd_backup_all) return backup();
    if (cmd == cmd_verify) return verify_cart_from_file();

    const uint8_t no_flash = check_eeprom();
    SetSramBank();
    if (no_flash != 0) return dispatch_no_flash();
    return dispatch_flash();
}
