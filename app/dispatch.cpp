/*
 * Turns the code in cmd into a call of its row's routine, with the SRAM bank set-up in between
 * unless the row runs before it.
 */
#include "app/dispatch.h"

#include "app/commands.h"
#include "common/state.h"
#include "flash/detect.h"
#include "flash/flash_chip.h"
#include "link/link.h"
#include "sram/sram_access.h"

void set_size_limit()
{
    if (const flash_chip* chip = found_chip()) maxfilesize = chip->capacity;
}

void detect_flash()
{
    check_eeprom();
    check_card_echo();
    set_size_limit();
}

bool set_sram_banks()
{
    const uint8_t no_flash = check_eeprom();
    check_card_echo();
    SetSramBank();
    return no_flash == 0;
}

uint8_t dispatch()
{
    const command* row = find_command(cmd);
    if (row != nullptr && row->before_sram_banks) return row->routine();
    const bool flash = set_sram_banks();
    // Tested only after set_sram_banks, so a code without a row still has the card probed.
    if (row == nullptr) return 0;
    if (row->needs_flash && !flash) return flash_not_present();
    return row->routine();
}
