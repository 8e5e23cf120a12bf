// Which flash chip the cartridge carries. The codes are read in the lower
// window, so the ROM bank register is not written for them.
#include "flash/detect.h"

#include "common/state.h"
#include "flash/delay.h"
#include "flash/flash_chip.h"
#include "flash/flash_cmd.h"

// True when the chip's two codes show; the device code is read only when
// the manufacturer code matched.
static bool shows_codes(const flash_chip& chip)
{
    return read_at(0x0000) == chip.manufacturer_code && read_at(chip.device_code_adr) == chip.device_code;
}

// The Macronix identification: true when its codes show. The chip is back
// to reading its array afterwards.
static bool mx_answers()
{
    mx_id_entry();
    const bool answers = shows_codes(macronix_chip);
    reset_to_read();
    return answers;
}

// Tries the Winbond chip first, then the Macronix one. A Winbond mismatch
// goes straight on to the Macronix entry, with no Winbond exit. eeprom_type
// is set only when a chip was recognised.
//
// The Macronix chip ignores the Winbond entry and goes on showing its
// array, so a Macronix chip whose first two bytes hold 0xDA 0x46 (an image
// that begins with them leaves it so) answers like a Winbond chip. When
// the array, read again after the Winbond exit, still shows the two codes,
// the Macronix identification decides; a Winbond chip ignores that one in
// turn and shows its array, which begins with 0xDA, not 0xC2.
uint8_t check_eeprom()
{
    win_id_entry();
    delay_10us();
    if (shows_codes(winbond_chip)) {
        win_id_exit();
        const bool codes_in_array = shows_codes(winbond_chip);
        eeprom_type = codes_in_array && mx_answers() ? macronix_chip.eeprom_type : winbond_chip.eeprom_type;
        return 0;
    }
    mx_id_entry();
    if (shows_codes(macronix_chip)) {
        reset_to_read();
        eeprom_type = macronix_chip.eeprom_type;
        return 0;
    }
    reset_to_read();
    return 1;
}

// With no chip found the Macronix codes are shown.
void disp_id()
{
    const flash_chip* chip = found_chip();
    if (chip != nullptr)
        chip->id();
    else
        mx_id();
}
