// Which flash chip the cartridge carries, and its identification codes.
// The codes are read in the lower window, so the ROM bank register is not
// written for them.
#include "flash/detect.h"

#include <cstdio>

#include "common/state.h"
#include "flash/delay.h"
#include "flash/flash_cmd.h"
#include "link/bus.h"

static uint8_t read_at(uint16_t adr)
{
    set_adr(adr);
    return read_byte();
}

// The Macronix identification: true when the codes 0xC2 and 0xF1 show.
// The chip is back to reading its array afterwards.
static bool mx_answers()
{
    mx_id_entry();
    const bool answers = read_at(0x0000) == 0xC2 && read_at(0x0002) == 0xF1;
    reset_to_read();
    return answers;
}

// Tries the Winbond chip first, then the Macronix one. A Winbond mismatch
// goes straight on to the Macronix entry, with no Winbond exit. The second
// code is read only when the first one matched. eeprom_type is set only
// when a chip was recognised.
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
    if (read_at(0x0000) == 0xDA && read_at(0x0001) == 0x46) {
        win_id_exit();
        const bool codes_in_array = read_at(0x0000) == 0xDA && read_at(0x0001) == 0x46;
        eeprom_type = codes_in_array && mx_answers() ? 16 : 4;
        return 0;
    }
    mx_id_entry();
    if (read_at(0x0000) == 0xC2 && read_at(0x0002) == 0xF1) {
        reset_to_read();
        eeprom_type = 16;
        return 0;
    }
    reset_to_read();
    return 1;
}

void win_id()
{
    win_id_entry();
    delay_10us();
    std::printf("Manufacturer Code : %x\n", read_at(0x0000));
    std::printf("Device Code : %x\n", read_at(0x0001));
    win_id_exit();
}

// The Macronix chip puts its codes at word addresses 0, 1 and 2, bytes 0,
// 2 and 4 on the cartridge bus; the third is the protection status of the
// first 16 KB.
void mx_id()
{
    mx_id_entry();
    std::printf("Manufacturer Code : %x\n", read_at(0x0000));
    std::printf("Device Code : %x\n", read_at(0x0002));
    std::printf("First 16k protection Code : %x\n", read_at(0x0004));
    reset_to_read();
}

void disp_id()
{
    if (eeprom_type == 4)
        win_id();
    else
        mx_id();
}
